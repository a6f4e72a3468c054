#!/usr/bin/env python3
"""Keeps the manuals' links and commands working.

Reads README.md and docs/*.md and fails when:
- a link or picture names a file that does not exist, or a heading
  (#anchor) that the file it names does not have;
- a path of the repository that the text names does not exist;
- a command the text names (a script of the repository at the start of a
  `span` or of a line of an sh block) is not an executable file, names an
  end-to-end scenario that does not exist or a build that build.sh does not
  make;
- a table's row stands after a line that is not one of the table's (a
  blank line ends a table, and the rows below it are text), unless it heads
  a table of its own, with its |---| line below it;
- a path of a build machine stands in the text, in prose or in a block,
  unless the text says it is an example (below);
- with --saldrin-check PATH: `PATH --help` does not end 0, an option the
  manuals give the check tool is not in its usage text, or a finding code of
  the tool (its SARIF rules) is not in the authors' manual.

A path of a build machine is one that only the machine it was copied from
has: an absolute Unix path (one under a top-level folder of a Unix system,
/home, /tmp, /var, /usr..., or under those where build machines keep their
checkouts: /work, /build, /workspace, /Users), or a path on Wine's drive
Z:, which is that machine's root (Z:\\work\\...). Two kinds pass:
- a Unix path the repository's own scripts and sources use (a default such as
  /var/cache/saldrin-guest, a folder the tests make such as
  /tmp/saldrin-e2e.*): a reader types it, and the text names what the code
  does; a default the code no longer sets is refused;
- a path that the text says is an example: the paragraph that holds it
  (a table's row, for a table), or for a fenced block the paragraph just
  above the block, says "example path" (folder, checkout; or the plural),
  or "the path is an example" ("the paths are examples", "the folder is
  an example"). So `/home/you/saldrin` (an example path) passes, and so
  does a block of output below "... (the paths are examples):"; "an
  example log" says nothing of the paths in it.
Windows switches (/quiet/norestart), URLs, $PWD/... and relative paths
(scripts/..., ../README.md) are no absolute paths.

First it checks itself: a small tree of manuals that is right must pass,
and each of a few changes to it must be refused.

Usage: check_docs.py [--root DIR] [--saldrin-check PATH]
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

REPO_DIRS = ("scripts", "tests", "tools", "res", "cmake", "src", "testkit", "examples", "docs", ".ci")
PATH_RE = re.compile(r"(?<![\w/.\\-])((?:%s)/[\w./<>*-]*)" % "|".join(re.escape(d) for d in REPO_DIRS))
LINK_RE = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
SPAN_RE = re.compile(r"`([^`\n]+)`")
ASSIGN_RE = re.compile(r"^(?:[A-Z_][A-Z0-9_]*=\S*\s+)+")
# The top-level folders of a Unix system, and those where build machines keep
# their checkouts. A Windows switch never begins with one of them.
UNIX_ROOTS = ("bin", "boot", "dev", "etc", "home", "lib", "lib32", "lib64", "media", "mnt", "opt",
              "proc", "root", "run", "sbin", "srv", "sys", "tmp", "usr", "var", "work", "build",
              "builds", "workspace", "Users", "private", "Volumes")
PATH_CHARS = r"[^\s`'\"()<>|,;]*"
# Only where a path can start: not inside a word, a URL, $PWD/... or ../x.
UNIX_PATH_RE = re.compile(r"(?:^|(?<=[\s`(\"'=\[,;]))(/(?:%s)(?=[/\s`'\")\],;:.]|$)%s)"
                          % ("|".join(UNIX_ROOTS), PATH_CHARS))
WINE_PATH_RE = re.compile(r"(?<![\w\\/])([zZ]:[\\/]%s)" % PATH_CHARS)
# The text says that a path is an example, not merely that a log is one.
EXAMPLE_RE = re.compile(r"\bexample (?:paths?|folders?|checkouts?)\b"
                        r"|\b(?:paths?|folders?|checkouts?) (?:is|are) (?:an )?examples?\b", re.I)
# What the repository's code is: scripts and sources, not its data.
CODE_DIRS = ("scripts", "tests", "tools", "src", "cmake", "testkit", ".ci")
CODE_SUFFIXES = (".sh", ".py", ".cpp", ".h", ".cmake", "CMakeLists.txt")


def manuals(root):
    names = ["README.md"]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        names += sorted("docs/" + n for n in os.listdir(docs) if n.endswith(".md"))
    return names


def slug(heading):
    # As GitHub makes a heading's anchor.
    text = heading.strip().lower().replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    fenced = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                fenced = not fenced
            elif not fenced and line.startswith("#"):
                base = slug(line.lstrip("#"))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else "%s-%d" % (base, n))
    return found


def blocks(text):
    """Yields (kind, line) for every line: kind is the fence's language inside
    a fenced block ("" for a plain one), None outside."""
    kind = None
    for line in text.split("\n"):
        if line.startswith("```"):
            kind = line[3:].strip() if kind is None else None
            continue
        yield kind, line


def is_placeholder(path):
    return any(c in path for c in "<>*") or path.endswith("/N")


def scenarios(root):
    names = set()
    folder = os.path.join(root, "tests/e2e/scenarios")
    if os.path.isdir(folder):
        for n in os.listdir(folder):
            with open(os.path.join(folder, n), encoding="utf-8") as f:
                names.update(re.findall(r"^scenario_(\w+)\(\)", f.read(), re.M))
    return names


def builds(root):
    path = os.path.join(root, "scripts/build.sh")
    if not os.path.isfile(path):
        return set()
    with open(path, encoding="utf-8") as f:
        return set(re.findall(r"^\s+(\w+)\) build ", f.read(), re.M))


def example_marks(text):
    """For every line, whether it stands in an example that says it is one:
    its paragraph (its own row, in a table) says so, or for a fenced block
    the paragraph just above it."""
    lines = text.split("\n")
    marked = [False] * len(lines)
    above = False
    fence = lambda line: line.lstrip().startswith("```")
    i = 0
    while i < len(lines):
        line = lines[i]
        if fence(line):
            end = i + 1
            while end < len(lines) and not fence(lines[end]):
                end += 1
            for k in range(i, min(end + 1, len(lines))):
                marked[k] = above
            above = False
            i = end + 1
            continue
        if not line.strip():
            i += 1
            continue
        end = i + 1
        if not line.startswith(("|", "#")):
            while end < len(lines) and lines[end].strip() and not fence(lines[end]) \
                    and not lines[end].startswith(("|", "#")):
                end += 1
        says = bool(EXAMPLE_RE.search(" ".join(lines[i:end])))
        for k in range(i, end):
            marked[k] = says
        above = says and not line.startswith("#")
        i = end
    return marked


def orphan_rows(text):
    """The line numbers of table rows that begin no table and follow no row."""
    lines = text.split("\n")
    row = lambda line: line.startswith("|")
    fenced = False
    for i, line in enumerate(lines):
        if line.startswith("```"):
            fenced = not fenced
        if fenced or not row(line) or (i > 0 and row(lines[i - 1])):
            continue
        if not (i + 1 < len(lines) and re.match(r"^\|\s*:?-", lines[i + 1])):
            yield i + 1


def code_text(root):
    """The text of the repository's scripts and sources, one string."""
    parts = []
    for top in CODE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for n in files:
                path = os.path.join(folder, n)
                try:
                    with open(path, "rb") as f:
                        data = f.read(1 << 20)
                except OSError:
                    continue
                if n.endswith(CODE_SUFFIXES) or data.startswith(b"#!"):
                    parts.append(data.decode("utf-8", "replace"))
    top = os.path.join(root, "CMakeLists.txt")
    if os.path.isfile(top):
        with open(top, encoding="utf-8", errors="replace") as f:
            parts.append(f.read())
    return "\n".join(parts)


def used_by_code(path, code):
    # The path as the code writes it, up to a glob or a placeholder, and
    # ending where a name ends.
    stem = re.split(r"[*<]", path)[0]
    return re.search(re.escape(stem) + r"(?![\w-])", code) is not None


def machine_paths(text):
    """Yields (line number, path, marked) for each path of a build machine."""
    marks = example_marks(text)
    for number, line in enumerate(text.split("\n"), 1):
        for p in UNIX_PATH_RE.findall(line) + WINE_PATH_RE.findall(line):
            yield number, p.rstrip(".,:;"), marks[number - 1]


def check_command(root, words, where, problems):
    script = words[0]
    full = os.path.join(root, script)
    if not os.path.isfile(full):
        problems.append("%s: the command %s does not exist" % (where, script))
        return
    if not script.endswith(".py") and not os.access(full, os.X_OK):
        problems.append("%s: the command %s is not executable" % (where, script))
    args = [w for w in words[1:] if re.fullmatch(r"[a-z][\w.:-]*", w)]
    if script == "tests/e2e/run.sh":
        known = scenarios(root)
        for a in args:
            if a not in known:
                problems.append("%s: no end-to-end scenario %s" % (where, a))
    elif script == "scripts/build.sh":
        known = builds(root)
        for a in args:
            if a.split(":")[0] not in known:
                problems.append("%s: scripts/build.sh makes no build %s" % (where, a))


def check_tree(root, saldrin_check=None, counts=None):
    problems = []
    options = set()
    counts = {} if counts is None else counts
    count = lambda what: counts.__setitem__(what, counts.get(what, 0) + 1)
    code = None
    for name in manuals(root):
        path = os.path.join(root, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        here = os.path.dirname(name)
        for number, line in enumerate(text.split("\n"), 1):
            where = "%s:%d" % (name, number)
            for target in LINK_RE.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                count("links")
                file_part, _, anchor = target.partition("#")
                linked = os.path.normpath(os.path.join(root, here, file_part)) if file_part else path
                if not os.path.exists(linked):
                    problems.append("%s: the link %s names no file" % (where, target))
                elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                    problems.append("%s: the link %s names no heading of %s" % (where, target, os.path.relpath(linked, root)))
        for kind, line in blocks(text):
            pieces = SPAN_RE.findall(line) if kind is None else [line]
            for piece in pieces:
                command = ASSIGN_RE.sub("", piece.strip())
                words = command.split()
                # A script with arguments, or on a line of an sh block, or
                # one of the folders of commands, is a command; another bare
                # path (a sourced library, say) only has to exist.
                is_script = words and PATH_RE.fullmatch(words[0]) and re.search(r"\.(sh|py)$|^\.ci/", words[0])
                commanded = kind == "sh" or len(words) > 1 or re.match(r"(scripts|\.ci)/", words[0] if words else "")
                if kind in (None, "sh") and is_script and commanded:
                    check_command(root, words, "%s: `%s`" % (name, piece.strip()), problems)
                    count("commands")
                if words and os.path.basename(words[0]).startswith("saldrin-check"):
                    options.update(w.split("=")[0] for w in words if w.startswith("--"))
            for table_option in re.findall(r"^\| `(--[a-z-]+)", line):
                options.add(table_option)
            if line.startswith("[") or "](" in line:
                line = LINK_RE.sub("", line)
            for p in PATH_RE.findall(line):
                p = p.rstrip(".,:;")
                count("paths")
                if not is_placeholder(p) and not os.path.exists(os.path.join(root, p)):
                    problems.append("%s: the path %s does not exist" % (name, p))
        for number in orphan_rows(text):
            problems.append("%s:%d: a table's row without its table: a blank line or text above it "
                            "ended the table" % (name, number))
        for number, p, marked in machine_paths(text):
            count("absolute paths")
            if marked:
                continue
            if code is None:
                code = code_text(root)
            if p.startswith("/") and used_by_code(p, code):
                continue
            problems.append("%s:%d: %s is a path of a build machine, which no script or source uses: "
                            "give one that plainly is an example and say so (\"an example path\")"
                            % (name, number, p))
    counts["options"] = len(options)
    if saldrin_check:
        run = subprocess.run([saldrin_check, "--help"], capture_output=True, text=True)
        usage = run.stdout + run.stderr
        if run.returncode != 0:
            problems.append("%s --help ended %d" % (saldrin_check, run.returncode))
        for option in sorted(options - {"--help"}):
            if not re.search(r"(^|\s)%s(\s|$|=)" % re.escape(option), usage, re.M):
                problems.append("the manuals give saldrin-check %s, which its usage does not name" % option)
        # Every finding code the tool has, in the table of the authors' manual.
        with tempfile.TemporaryDirectory(prefix="saldrin-docs-check.") as empty:
            run = subprocess.run([saldrin_check, "--format", "sarif", "--os", "xp-x86", empty],
                                 capture_output=True, text=True)
        try:
            rules = [r["id"] for r in json.loads(run.stdout)["runs"][0]["tool"]["driver"]["rules"]]
        except (ValueError, KeyError, IndexError):
            rules = []
            problems.append("saldrin-check --format sarif gave no rules")
        authors_path = os.path.join(root, "docs/authors.md")
        authors = open(authors_path, encoding="utf-8").read() if os.path.isfile(authors_path) else ""
        for code in rules:
            if "| `%s` |" % code not in authors:
                problems.append("docs/authors.md: no row for the finding %s" % code)
        counts["codes"] = len(rules)
    return problems


GOOD = {
    "README.md": "# Tool\n\n```sh\nscripts/run.sh   # runs\n```\n\n"
    "See [the manual](docs/manual.md#two-words) and ![](docs/pictures/a.png).\n",
    "docs/manual.md": "# Manual\n\n## Two words\n\n`E2E_ARCH=win64 tests/e2e/run.sh alpha` runs one scenario;\n"
    "`scripts/build.sh host win32:Setup` builds; the table is tests/conformance/cases.tsv.\n"
    "Back to the [README](../README.md#tool).\n\n"
    "The cache is `/var/cache/tool` (`TOOL_CACHE`); `Setup.exe /quiet/norestart` at\n"
    "https://example.org/tool/ takes `E2E_BUILD=$PWD/build/win32`.\n\n"
    "From a checkout in `/home/you/tool` (the paths are examples):\n\n"
    "```\npackage: /home/you/tool/pkg\nstarted: Z:\\home\\you\\tool\\pkg\\Setup.exe\n```\n\n"
    "| Key | Default |\n|---|---|\n| `Root` | `/srv/tool`, an example path |\n",
    "docs/pictures/a.png": "",
    "scripts/run.sh": "#!/bin/sh\ncache=${TOOL_CACHE:-/var/cache/tool}\n",
    "scripts/build.sh": "#!/bin/sh\ncase $t in\n    host) build host ;;\n    win32) build win32 ;;\nesac\n",
    "tests/e2e/run.sh": "#!/bin/sh\n",
    "tests/e2e/scenarios/a.sh": "scenario_alpha() {\n    :\n}\n",
    "tests/conformance/cases.tsv": "",
}
# What each change breaks: (file, text, replacement).
BROKEN = [
    ("a link to a file that does not exist", "README.md", "docs/manual.md#", "docs/manuals.md#"),
    ("a link to a heading that does not exist", "README.md", "#two-words", "#three-words"),
    ("a picture that does not exist", "README.md", "pictures/a.png", "pictures/b.png"),
    ("a link out of docs/ that misses its ../", "docs/manual.md", "(../README.md", "(README.md"),
    ("a command that does not exist", "README.md", "scripts/run.sh", "scripts/ran.sh"),
    ("a scenario that does not exist", "docs/manual.md", "run.sh alpha", "run.sh beta"),
    ("a build that build.sh does not make", "docs/manual.md", "host win32:Setup", "host win16:Setup"),
    ("a path that does not exist", "docs/manual.md", "conformance/cases.tsv", "conformance/case.tsv"),
    ("a build machine's path in prose", "docs/manual.md", "the table is tests/", "the table is /work/tool/tests/"),
    ("a build machine's path in a command", "README.md", "scripts/run.sh   #", "scripts/run.sh /tmp/tool.1/x #"),
    ("a path on Wine's drive Z:", "docs/manual.md", "runs one scenario;", "runs one scenario in Z:\\work\\tool;"),
    ("an example that does not say so", "docs/manual.md", "(the paths are examples)", "(the example)"),
    ("a table's row that does not say so", "docs/manual.md", "`/srv/tool`, an example path", "`/srv/tool`"),
    ("a default the code no longer sets", "scripts/run.sh", "/var/cache/tool}", "/var/cache/other}"),
    ("a blank line inside a table", "docs/manual.md", "|---|---|\n", "|---|---|\n\n"),
]


def make_tree(root, change=None):
    for name, text in GOOD.items():
        if change and change[0] == name:
            assert change[1] in text, change
            text = text.replace(change[1], change[2])
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        if name.endswith(".sh"):
            os.chmod(path, 0o755)


def self_test():
    failures = []
    with tempfile.TemporaryDirectory(prefix="saldrin-docs.") as tmp:
        good = os.path.join(tmp, "good")
        make_tree(good)
        problems = check_tree(good)
        if problems:
            failures.append("a right tree is refused: %s" % "; ".join(problems))
        os.chmod(os.path.join(good, "scripts/run.sh"), 0o644)
        if not any("not executable" in p for p in check_tree(good)):
            failures.append("a command that is not executable passes")
        for i, (what, *change) in enumerate(BROKEN):
            tree = os.path.join(tmp, "broken%d" % i)
            make_tree(tree, change)
            if not check_tree(tree):
                failures.append("%s passes" % what)
        shutil.rmtree(good)
    return failures, len(BROKEN) + 1


def main(argv):
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
    saldrin_check = None
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "--root" and args:
            root = args.pop(0)
        elif a == "--saldrin-check" and args:
            saldrin_check = args.pop(0)
        else:
            print(__doc__.strip().split("\n")[-1], file=sys.stderr)
            return 2
    failures, refused = self_test()
    for f in failures:
        print("FAIL: docs self-test: " + f)
    if failures:
        return 1
    print("docs self-test: a right tree passes; %d changes to it are refused" % refused)
    counts = {}
    problems = check_tree(root, saldrin_check, counts)
    for p in problems:
        print("FAIL: " + p)
    if problems:
        return 1
    names = manuals(root)
    print("docs: %s: %d links, %d paths and %d commands hold; %d absolute paths, each an example or "
          "the code's own; saldrin-check: %d options%s" % (
        ", ".join(names), counts.get("links", 0), counts.get("paths", 0), counts.get("commands", 0),
        counts.get("absolute paths", 0),
        counts.get("options", 0),
        ", each in its --help, and %d finding codes, each in the authors' table" % counts.get("codes", 0)
        if saldrin_check else " (not run)"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
