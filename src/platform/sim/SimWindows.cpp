/*
 * Keeps a window tree in one map from handle to Window, while the order of siblings lives apart,
 * in m_topLevel or in the parent's children. Searches and queries read that tree; calls with an
 * effect also add to public records such as posted, sent, shows and drawn, and Clicked() reads
 * clicks back out of posted. Where beforeCall is used it runs ahead of the lookup, so it may
 * create or destroy windows and the call then sees the changed tree.
 */
#include "platform/sim/SimWindows.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// Handles go up by 4 (0x20000, then 0x20004) and are not used again, so a stale handle cannot name
// a newer window. The parent must be desktop or an existing window; at() throws for another.
WindowHandle SimWindows::Create(WindowHandle hParent, const std::string& className, int32_t id) {
    WindowHandle hWnd{m_nNext};
    m_nNext += 4;
    m_windows[hWnd] = Window{hParent, className, id, {}};
    if (hParent == desktop)
        m_topLevel.insert(m_topLevel.begin(), hWnd);
    else
        m_windows.at(hParent).children.push_back(hWnd);
    return hWnd;
}

void SimWindows::Destroy(WindowHandle hWnd) {
    auto found = m_windows.find(hWnd);
    if (found == m_windows.end())
        return;
    // A copy, because each nested Destroy erases its window from the very list being walked.
    std::vector<WindowHandle> children = found->second.children;
    for (WindowHandle hChild : children)
        Destroy(hChild);
    // Siblings() looks up the window and its parent in the map, so this must come before the
    // window's own erase.
    auto& siblings = Siblings(hWnd);
    siblings.erase(std::find(siblings.begin(), siblings.end(), hWnd));
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [hWnd](const Timer& t) { return t.hWnd == hWnd; }),
                 timers.end());
    m_windows.erase(hWnd);
}

std::vector<WindowHandle>& SimWindows::Siblings(WindowHandle hWnd) {
    WindowHandle hParent = m_windows.at(hWnd).parent;
    return hParent == desktop ? m_topLevel : m_windows.at(hParent).children;
}

std::vector<WindowHandle> SimWindows::Clicked() const {
    std::vector<WindowHandle> clicked;
    // Only neighbours in posted make a click: down A, up A, down B gives A alone, and a message
    // between the two halves breaks the pair. Writing i + 1 < size() keeps an empty list from
    // wrapping below zero.
    for (size_t i = 0; i + 1 < posted.size(); ++i) {
        const Message& down = posted[i];
        const Message& up = posted[i + 1];
        if (down.message == kWmLButtonDown && down.wParam == kMkLButton && down.lParam == 0 &&
            up.message == kWmLButtonUp && up.hWnd == down.hWnd && up.wParam == 0 && up.lParam == 0)
            clicked.push_back(down.hWnd);
    }
    return clicked;
}

WindowHandle SimWindows::FindWindowExA(WindowHandle hParent, WindowHandle hAfter,
                                       const char* pszClass) {
    if (beforeCall)
        beforeCall();
    ++nCalls;
    const std::vector<WindowHandle>* list = &m_topLevel;
    if (hParent != desktop) {
        auto parent = m_windows.find(hParent);
        if (parent == m_windows.end())
            return {};
        list = &parent->second.children;
    }
    size_t nStart = 0;
    if (IsHandle(hAfter)) {
        // The remembered place is only a hint, trusted when the same list still holds hAfter at
        // that index; windows may have come or gone since. With B found at index 1 of A, B, C, a
        // search after B starts at 2.
        if (list == m_pLastList && m_nLastIndex < list->size() && (*list)[m_nLastIndex] == hAfter) {
            nStart = m_nLastIndex + 1;
        } else {
            // An hAfter that has left the list ends the search with none, which the caller cannot
            // tell from no further match.
            auto found = std::find(list->begin(), list->end(), hAfter);
            if (found == list->end())
                return {};
            nStart = static_cast<size_t>(found - list->begin()) + 1;
        }
    }
    // The system matches class names without regard to case.
    for (size_t i = nStart; i < list->size(); ++i) {
        if (strcasecmp(m_windows.at((*list)[i]).className.c_str(), pszClass) == 0) {
            m_pLastList = list;
            m_nLastIndex = i;
            return (*list)[i];
        }
    }
    return {};
}

WindowHandle SimWindows::GetWindow(WindowHandle hWnd, WindowRelation relation) {
    if (beforeCall)
        beforeCall();
    ++nCalls;
    auto found = m_windows.find(hWnd);
    if (found == m_windows.end())
        return {};
    if (relation == WindowRelation::Child)
        return found->second.children.empty() ? WindowHandle{} : found->second.children.front();
    // Every relation but Child gets the last sibling, the bottom of the Z-order. The window is in
    // this list itself, so back() has an element, and a window without siblings gets its own
    // handle.
    return Siblings(hWnd).back();
}

int SimWindows::GetClassNameA(WindowHandle hWnd, char* pBuffer, int nCapacity) {
    if (beforeCall)
        beforeCall();
    ++nCalls;
    auto found = m_windows.find(hWnd);
    if (found == m_windows.end() || nCapacity <= 0)
        return 0;
    // One byte is kept for the terminator: "Button" with a capacity of 4 becomes "But", and 3 is
    // returned.
    size_t n = std::min(found->second.className.size(), static_cast<size_t>(nCapacity - 1));
    std::memcpy(pBuffer, found->second.className.data(), n);
    pBuffer[n] = '\0';
    return static_cast<int>(n);
}

int32_t SimWindows::GetWindowLongA(WindowHandle hWnd, int nIndex) {
    if (beforeCall)
        beforeCall();
    ++nCalls;
    auto found = m_windows.find(hWnd);
    // 0 can mean a window that is gone, another index or an identifier of 0.
    return found == m_windows.end() || nIndex != kGwlId ? 0 : found->second.id;
}

bool SimWindows::PostMessageA(WindowHandle hWnd, uint32_t nMessage, uintptr_t wParam,
                              intptr_t lParam) {
    if (beforeCall)
        beforeCall();
    // Checked after beforeCall, so a window destroyed there refuses the post and nothing is
    // recorded.
    if (!Exists(hWnd))
        return false;
    posted.push_back({hWnd, nMessage, wParam, lParam});
    return true;
}

intptr_t SimWindows::SendMessageA(WindowHandle hWnd, uint32_t nMessage, uintptr_t wParam,
                                  intptr_t lParam) {
    sent.push_back({hWnd, nMessage, wParam, lParam});
    return 0;
}

// The call is recorded even for an unknown window; the result is the visibility before the call,
// not after it.
bool SimWindows::ShowWindow(WindowHandle hWnd, int nCmdShow) {
    shows.emplace_back(hWnd, nCmdShow);
    auto found = m_windows.find(hWnd);
    if (found == m_windows.end())
        return false;
    bool bWasVisible = found->second.visible;
    found->second.visible = nCmdShow != kSwHide;
    return bWasVisible;
}

bool SimWindows::IsIconic(WindowHandle hWnd) {
    auto found = m_windows.find(hWnd);
    return found != m_windows.end() && found->second.iconic;
}

bool SimWindows::GetClientRect(WindowHandle hWnd, WindowRect* pRect) {
    auto found = m_windows.find(hWnd);
    if (found == m_windows.end())
        return false;
    *pRect = found->second.client;
    return true;
}

bool SimWindows::SetTimer(WindowHandle hWnd, uintptr_t nIdEvent, uint32_t nElapse) {
    if (!Exists(hWnd))
        return false;
    // Arming the same identifier again replaces the timer, and KillTimer notes the old one in
    // timersKilled. Timers that go with their window in Destroy() are not noted there.
    KillTimer(hWnd, nIdEvent);
    timers.push_back({hWnd, nIdEvent, nElapse});
    return true;
}

bool SimWindows::KillTimer(WindowHandle hWnd, uintptr_t nIdEvent) {
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.hWnd == hWnd && t.id == nIdEvent; });
    if (it == timers.end())
        return false;
    timers.erase(it);
    timersKilled.push_back(nIdEvent);
    return true;
}

IconHandle SimWindows::LoadIconA(uint32_t nResourceId) {
    auto found = icons.find(nResourceId);
    return found == icons.end() ? IconHandle{} : found->second;
}

void SimWindows::BeginPaint(WindowHandle, PaintContext* pContext) {
    ++nOpenPaints;
    pContext->hdc = paintDc;
}

// Only a context that BeginPaint filled lowers the count, so nOpenPaints is back at 0 once each
// paint was ended with its own context.
void SimWindows::EndPaint(WindowHandle, const PaintContext* pContext) {
    if (pContext->hdc == paintDc)
        --nOpenPaints;
}

int SimWindows::GetSystemMetrics(int nIndex) {
    return nIndex == kSmCxIcon || nIndex == kSmCyIcon ? 32 : 0;
}

// An attempt with an empty icon is recorded too, though it returns false.
bool SimWindows::DrawIcon(DeviceContext hdc, int x, int y, IconHandle hIcon) {
    drawn.push_back({hdc, x, y, hIcon});
    return IsHandle(hIcon);
}
