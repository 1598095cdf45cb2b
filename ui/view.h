#pragma once
#include "document/document.h"

namespace qtx {

class CChildFrame;

// What every view of a child frame is: an observer of the document for the update hints
// (registered for the view's whole life) and a handler of the commands the active view
// takes (Save, Print, the dump window's commands, LOGON/LOGOFF ...).
class CQtxView : public CDocumentObserver {
public:
    explicit CQtxView(CWinQTXDoc& document) : doc(document) { doc.AddObserver(this); }
    ~CQtxView() override { doc.RemoveObserver(this); }
    CQtxView(const CQtxView&) = delete;
    CQtxView& operator=(const CQtxView&) = delete;

    void OnUpdate(int) override {}
    virtual bool HandlesCommand(int) const { return false; }
    virtual bool CommandEnabled(int) const { return true; }
    virtual bool CommandChecked(int) const { return false; }
    virtual void OnCommand(int) {}
    // Once the frame is shown; the form views fit their frame here.
    virtual void OnInitialUpdate() {}
    // Once the frame stands at its place, active and listed among the open windows.
    virtual void OnFramePlaced() {}
    // The width in pixels that shows one whole row of the view's content; 0 for any.
    virtual int ContentWidth() const { return 0; }

    CWinQTXDoc& Document() const { return doc; }
    CChildFrame* Frame() const { return frame; }
    void SetFrame(CChildFrame* owner) { frame = owner; }

protected:
    CWinQTXDoc& doc;

private:
    CChildFrame* frame = nullptr;
};

} // namespace qtx
