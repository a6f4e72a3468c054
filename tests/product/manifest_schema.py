"""Where each element of an application manifest may stand, how often, and
which attributes and values it may carry, as the system's side-by-side
parser enforces them. Windows refuses to start a program whose manifest
breaks them ("the side-by-side configuration is incorrect"); Wine's parser
warns and goes on, so only a check of the manifest itself catches it.

Only what a launcher's manifest uses is described; any other element is
refused, so that a misspelt or misplaced one cannot pass unseen."""
import re

V1 = 'urn:schemas-microsoft-com:asm.v1'
V2 = 'urn:schemas-microsoft-com:asm.v2'
V3 = 'urn:schemas-microsoft-com:asm.v3'
COMPAT = 'urn:schemas-microsoft-com:compatibility.v1'
WS2005 = 'http://schemas.microsoft.com/SMI/2005/WindowsSettings'
WS2016 = 'http://schemas.microsoft.com/SMI/2016/WindowsSettings'

VERSION = re.compile(r'\d{1,5}(\.\d{1,5}){3}$')
GUID = re.compile(r'\{[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}\}$')
TOKEN = re.compile(r'[0-9a-fA-F]{16}$')


def one_of(*values):
    return lambda v: v in values


def matches(pattern):
    return lambda v: pattern.match(v) is not None


def dpi_awareness(value):
    # A list, read up to its first value that the system knows.
    words = [w.strip().lower() for w in value.split(',')]
    return bool(words) and all(w in ('unaware', 'system', 'permonitor', 'permonitorv2') for w in words)


IDENTITY = {
    'type': one_of('win32', 'win32-policy'),
    'name': lambda v: bool(v),
    'version': matches(VERSION),
    'processorArchitecture': one_of('x86', 'amd64', 'arm64', 'ia64', 'msil', '*'),
    'publicKeyToken': matches(TOKEN),
    'language': lambda v: bool(v),
}


class Element:
    """An element: its namespaces (a trustInfo may be of asm.v2 or asm.v3,
    and its children then of the same), whether it may come more than once
    in its parent, its attributes with a test of their values (and which of
    them it needs), a test of its text, and its children."""

    def __init__(self, name, namespaces, children=(), attributes=None, required=(), text=None,
                 many=False):
        self.name, self.namespaces, self.many = name, set(namespaces), many
        self.children = list(children)
        self.attributes = attributes or {}
        self.required = set(required)
        self.text = text


SCHEMA = Element('assembly', {V1}, attributes={'manifestVersion': one_of('1.0')},
                 required={'manifestVersion'}, children=[
    Element('assemblyIdentity', {V1}, attributes=IDENTITY, required={'name', 'version', 'type'}),
    Element('description', {V1}, text=lambda t: True),
    Element('trustInfo', {V2, V3}, children=[
        Element('security', {V2, V3}, children=[
            Element('requestedPrivileges', {V2, V3}, children=[
                Element('requestedExecutionLevel', {V2, V3}, required={'level'}, attributes={
                    'level': one_of('asInvoker', 'highestAvailable', 'requireAdministrator'),
                    'uiAccess': one_of('true', 'false')}),
            ]),
        ]),
    ]),
    Element('compatibility', {COMPAT}, children=[
        Element('application', {COMPAT}, children=[
            Element('supportedOS', {COMPAT}, many=True, required={'Id'},
                    attributes={'Id': matches(GUID)}),
            Element('maxversiontested', {COMPAT}, many=True, required={'Id'},
                    attributes={'Id': matches(VERSION)}),
        ]),
    ]),
    Element('application', {V3}, children=[
        Element('windowsSettings', {V3}, children=[
            Element('dpiAware', {WS2005},
                    text=lambda t: t.strip().lower() in ('true', 'false', 'true/pm', 'per monitor')),
            Element('dpiAwareness', {WS2016}, text=dpi_awareness),
        ]),
    ]),
    Element('dependency', {V1}, many=True, children=[
        Element('dependentAssembly', {V1}, children=[
            Element('assemblyIdentity', {V1}, attributes=IDENTITY,
                    required={'name', 'version', 'type'}),
        ]),
    ]),
])


def split(tag):
    if tag.startswith('{'):
        namespace, _, name = tag[1:].partition('}')
        return namespace, name
    return '', tag


def problems(root):
    """Every way the element tree breaks the schema, as 'path: what' texts;
    none for a manifest the system takes."""
    found = []

    def visit(element, rule, path):
        namespace, name = split(element.tag)
        here = path + '/' + name
        if name != rule.name or namespace not in rule.namespaces:
            found.append('%s: not an element of the manifest here (namespace %s)' % (here, namespace))
            return
        for attribute, value in element.attrib.items():
            attr_namespace, attr_name = split(attribute)
            if attr_namespace:
                continue  # another schema's attribute, which the parser passes over
            test = rule.attributes.get(attr_name)
            if test is None:
                found.append('%s: no attribute %s' % (here, attr_name))
            elif not test(value):
                found.append('%s: %s="%s" is not an allowed value' % (here, attr_name, value))
        for attribute in sorted(rule.required - set(element.attrib)):
            found.append('%s: the attribute %s is missing' % (here, attribute))
        text = (element.text or '').strip()
        if rule.text is not None:
            if not rule.text(element.text or ''):
                found.append('%s: "%s" is not an allowed value' % (here, text))
        elif text:
            found.append('%s: holds text "%s"' % (here, text))
        seen = {}
        for child in element:
            child_namespace, child_name = split(child.tag)
            child_rule = next((c for c in rule.children
                               if c.name == child_name and child_namespace in c.namespaces), None)
            if child_rule is None:
                found.append('%s/%s: not an element of the manifest here (namespace %s)' %
                             (here, child_name, child_namespace))
                continue
            seen[child_rule] = seen.get(child_rule, 0) + 1
            if seen[child_rule] == 2 and not child_rule.many:
                found.append('%s/%s: written more than once' % (here, child_name))
            visit(child, child_rule, here)

    visit(root, SCHEMA, '')
    return found
