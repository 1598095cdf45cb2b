#pragma once
#include <functional>
#include <string>

namespace qtx {

class CMcuInfo;

// The modal dialogs the core opens, beside the user port: they carry the device record,
// which the platform's port cannot name. The GUI implements them with widgets, tests with
// scripted answers.
class CDialogPort {
public:
    virtual ~CDialogPort() = default;

    // The Environment Setting dialog on a copy of the device record. True for OK: record
    // and Environment() hold what the dialog leaves; false for Cancel. docDevice is the
    // document's own record (read only); model1M names the tables for device lookups.
    virtual bool EnvironmentSetting(CMcuInfo& record, const CMcuInfo& docDevice, bool linkReady,
                                    bool model1M) = 0;

    // The Password dialog. accept(text) is asked on each OK: false keeps the dialog open
    // with a beep. True when a text was accepted, false for Cancel.
    virtual bool Password(const std::function<bool(const std::string& text)>& accept) = 0;
};

// Used when no front end installed its own: every dialog answers Cancel.
class CCancelDialogPort : public CDialogPort {
public:
    bool EnvironmentSetting(CMcuInfo&, const CMcuInfo&, bool, bool) override { return false; }
    bool Password(const std::function<bool(const std::string&)>&) override { return false; }
};

// The program-wide dialog port. SetDialogPort installs another (nullptr restores the
// cancelling one) and returns the one it replaced.
CDialogPort& DialogPort();
CDialogPort* SetDialogPort(CDialogPort* port);

} // namespace qtx
