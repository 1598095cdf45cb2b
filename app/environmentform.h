#pragma once
// The Environment Setting dialog without its widgets: the device chosen on the dialog's copy
// of the record, the lock type and clock it offers, the boot rewrite and ID-area check it
// allows, the ID code's characters and length, the protect rule and what OK saves.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devinfo/mcuinfo.h"
#include "devinfo/tables.h"

namespace qtx {

class CEnvironmentForm {
public:
    static constexpr int kAsciiFormat = 0;
    static constexpr int kHexFormat = 1;
    // Bits of the protect status a profile can hold; rows beyond show "OFF" and cannot change.
    static constexpr int kProtectStatusBits = 16;

    struct Clock {
        const char* text;
        int value;
    };
    // The Clock Timing list, in its order.
    static constexpr std::array<Clock, 2> kClocks{{{"High", 0}, {"Low", 1}}};

    struct LockTypes {
        int effective;   // "Lock bit effective"
        int ineffective; // "Lock bit ineffective"
    };

    // What OK takes from the controls besides the record.
    struct Choices {
        int port = 0;
        int baud = 0;
        bool firmRewrite = false;
        bool dontShow = false;
        bool idAreaCheck = false;
        std::string environmentFile{}; // empty: none is stored
    };

    // record: the copy to edit; docDevice: the document's own record. Without a link the
    // copy is cleared: only the line can be set.
    CEnvironmentForm(const CMcuInfo& record, const CMcuInfo& docDevice, bool linkReady,
                     bool model1M);

    // The Device Type list of the unit, and the entry it opens on (-1: none).
    std::vector<DeviceListEntry> Devices() const;
    int StartDevice(const std::vector<DeviceListEntry>& devices) const;
    // Selects the device (0xFF: none) on the copy with its stored environment, and sets the
    // lock type, clock, ID format and protect rule it starts with.
    void ChooseDevice(std::uint8_t deviceNo);

    bool OffsetEditable() const { return device.mapKind == 0; } // a map gives the offset
    void SetOffsetText(const std::string& text);

    LockTypes LockChoices() const;
    // The Clock Timing entry shown (-1: none) and whether the user may change it.
    int ClockIndex() const;
    void ChooseClock(int index);

    bool FirmRewriteAvailable() const; // a boot file to rewrite with
    bool FirmRewriteStart() const;
    bool IdAreaCheckAvailable() const { return device.idAreaCheckOption; }
    bool IdAreaCheckStart() const;

    // The ID Collation page.
    bool IdPage() const { return device.idCommand != 0; }
    bool IdFormatFixed() const { return device.idWidthClass != 0; } // a word-wide code is HEX
    int StartIdFormat() const;
    // The code the document collated last for this very device, to show again.
    std::optional<std::string> RememberedIdCode() const;
    // The format a code read from an ID file is typed in.
    int FileIdFormat(std::uint32_t fileFormat) const;
    // "Do not display this dialog at start" as it opens, on a device without ID code.
    bool DontShowStart() const;
    void ChooseIdFormat(int format) { device.idCodeFormat = format; }
    // The characters a code of the format may hold: ASCII printable codes but "," (the
    // setting files end the code at one), HEX letters and digits.
    static bool IdCharAllowed(int format, char32_t c);
    // The most characters the code may have in the current format.
    int IdCodeLimit() const;
    // The code without the characters its format does not take; dropped tells whether any
    // was (the dialog beeps).
    std::string KeepIdChars(const std::u32string& text, bool& dropped) const;
    void SetIdCode(const std::string& text) { device.idCode = text; }

    // The ROM Protect Setting page.
    bool ProtectUsable() const { return device.protectBitWrite && device.protectInfoValid; }
    bool ProtectTypeChoosable() const { return device.protectMode == 0; }
    void ChooseProtectType(int type) { protectType = type; }
    void ChooseProtectBit(int bit) { protectBit = bit; }
    bool ProtectBitOn(int bit) const;
    // The status of the chosen bit can be set: block protection and a bit a profile holds.
    bool ProtectStateEditable() const;
    void SetProtectState(bool on);

    // OK: the line always, with a link the device's environment too, into the environment
    // and the profile, then the environment file if one is named. False: that file could
    // not be written (the profile is saved; OK may be pressed again).
    bool Save(const Choices& choices);

    CMcuInfo device;
    const CMcuInfo& docDevice;
    const bool linkReady;
    const bool model1M;
    int port = 0; // as OK saved them
    int baud = 0;
    int protectType = 0;
    std::uint16_t protectStatus = 0;
    int protectBit = 0;

private:
    void SetupLockType();
    void SetupClock();
    void SetupProtect();

    std::uint8_t unitNo; // kept apart: a failed selection resets the record
};

} // namespace qtx
