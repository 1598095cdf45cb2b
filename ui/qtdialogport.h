#pragma once
#include "document/dialogport.h"

namespace qtx {

class CQtUserPort;

// The core's modal dialogs with Qt widgets, owned by the main window once it exists.
// Installs itself as the program-wide dialog port for its lifetime.
class CQtDialogPort : public CDialogPort {
public:
    explicit CQtDialogPort(CQtUserPort& port);
    ~CQtDialogPort() override;
    CQtDialogPort(const CQtDialogPort&) = delete;
    CQtDialogPort& operator=(const CQtDialogPort&) = delete;

    bool EnvironmentSetting(CMcuInfo& record, const CMcuInfo& docDevice, bool linkReady,
                            bool model1M) override;
    bool Password(const std::function<bool(const std::string& text)>& accept) override;

private:
    CQtUserPort& port;
    CDialogPort* previous;
};

} // namespace qtx
