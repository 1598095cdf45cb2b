#pragma once
#include <QPlainTextEdit>
#include <QPointer>
#include <optional>
#include <string>

#include "app/operationcatalogue.h"
#include "script/interpreter.h"
#include "script/runner.h"
#include "script/scripthost.h"
#include "script/scripttext.h"
#include "ui/scripttoolbar.h"
#include "ui/textprinting.h"
#include "ui/view.h"

namespace qtx {

class CQtUserPort;

// The status-bar prompt of a form command; empty for other numbers.
QString FormPrompt(int command);

// The command-line script: the next script window's first display loads and runs it.
void RunScriptOnStart(const std::string& path);

// The script window's editor: writes, opens and saves scripts and runs them line by line
// with its own interpreter through the runner.
class CBatchView : public QPlainTextEdit, public CQtxView, public CScriptText, private CScriptHost {
    Q_OBJECT
public:
    CBatchView(CWinQTXDoc& doc, CQtUserPort& port);
    ~CBatchView() override;

    // CQtxView
    bool HandlesCommand(int command) const override;
    bool CommandEnabled(int command) const override;
    void OnCommand(int command) override;
    void OnInitialUpdate() override;
    void OnFramePlaced() override;
    void OnUpdate(int hint) override;

    // CScriptText: the lines as their bytes stand in the file the text came from.
    std::size_t LineCount() const override;
    std::string Line(std::size_t n) const override;
    std::size_t CaretLine() const override;
    void SetCaret(std::size_t n) override;
    void Select(std::size_t n, std::size_t column, std::size_t length) override;

    // The form of a form command (a context-menu item or a tool-dialog button) on the
    // current device; none for other numbers.
    std::optional<CommandForm> FormOf(int command) const;
    bool FormEnabled(int command) const;
    void InsertForm(int command);

    // Open, Save and Close of the commands, without their file dialogs for a given path.
    bool LoadFile(const QString& file, bool nameInError = false);
    bool SaveFile(const QString& file);
    bool Save();

    // The window may close: asks about a changed text; false keeps the window when Yes was
    // answered and the text could not be saved.
    bool QueryClose() { return AskToSave(); }
    // Stops the run; the window closes once it has returned.
    void CloseAfterRun();

    bool Running() const { return executing; }
    bool Named() const { return named; }
    const QString& Path() const { return path; }
    // The path, " *" while the text is changed.
    QString TitleText() const;
    CScriptToolbarDlg* Toolbar() const { return toolbar; }
    bool Active() const { return active; }
    // The menu of the right button, grayed as it is shown.
    QMenu* CreateContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // CScriptHost
    PauseKey Pause() override;
    void CloseMainWindow() override;
    bool QuitRequested() override;
    bool LogOn(const std::string& file, std::string& error) override;
    bool LogOff() override;

    void Execute(int command);
    void Open();
    void CloseText();
    // Asks about a changed text; false when Yes was answered and the text was not saved.
    bool AskToSave();
    void UpdateTitle();
    void UpdateCommands();
    void UpdateToolbar();
    void CreateToolbar();
    QString Decode(const std::string& bytes) const;
    std::string Encode(const QString& text) const;

    CQtUserPort& port;
    CScriptInterpreter interpreter;
    CScriptRunner runner;
    bool executing = false;
    bool closeAfterRun = false;
    bool restartWhenPlaced = false; // the start's script, loaded at the first display
    bool named = false;
    QString path;
    bool latin1 = false; // the file was no UTF-8 text: each byte is one character
    QPointer<CScriptToolbarDlg> toolbar;
    bool active = false;
    bool wasEmpty = true;
    CTextPrinting printing{*this};
};

} // namespace qtx
