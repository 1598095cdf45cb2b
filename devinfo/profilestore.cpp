// The profile store: placements, windows, fonts, history and resume entries in the INI file.
#include "devinfo/profilestore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

#include "devinfo/environment.h"
#include "platform/text.h"

namespace qtx {

namespace {

constexpr std::string_view resumeSection = "Resume";

// White space as the C library sees it.
constexpr std::string_view scanBlanks = " \t\r\n\v\f";

// One "%d" as the C library reads it: leading blanks, an optional sign, digits.
bool ReadDecimal(std::string_view& text, int& value) {
    text = TrimStart(text, scanBlanks);
    // from_chars accepts a minus sign but no plus, so the plus is dropped first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for int fails like a missing one, and value keeps its old content. Blanks
    // already taken from text stay removed.
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool SkipComma(std::string_view& text) {
    text = TrimStart(text, scanBlanks);
    if (text.empty() || text.front() != ',')
        return false;
    text.remove_prefix(1);
    return true;
}

// Indexed by PlacementKey and HistoryKind.
constexpr std::string_view placementKeys[] = {"MainWindow", "MCUStatus",    "SerialStatus",
                                              "LogWindow",  "MemoryWindow", "BatchWindow"};
constexpr std::string_view historySections[] = {"DownLoad Hist", "UpLoad Hist", "BootDownLoad Hist",
                                                "Sound File Hist"};

std::string_view PlacementKeyText(PlacementKey key) {
    // The enumerator's value is the index, so a new key needs its text at the same position.
    return placementKeys[static_cast<std::size_t>(key)];
}

std::string_view HistorySection(HistoryKind kind) {
    return historySections[static_cast<std::size_t>(kind)];
}

constexpr std::string_view commSection = "CommInfo";
constexpr std::string_view soundSection = "Sound Setting";
// Stored in place of an id address of 0, and also the fallback for a missing key.
constexpr std::string_view noIdAddress = "NONE";

// The four sound entries and where they live in the environment.
struct SoundEntry {
    std::string_view key;
    std::string CEnvironment::*file;
};
// LoadSounds and SaveSounds both walk this table, so a sound added here is read and written
// without further change.
constexpr SoundEntry soundEntries[] = {
    {"Apl Start Wav", &CEnvironment::aplStartWav},
    {"Apl End Wav", &CEnvironment::aplEndWav},
    {"Program End Wav", &CEnvironment::programEndWav},
    {"Verify End Wav", &CEnvironment::verifyEndWav},
};

std::string ProtectSection(const std::string& deviceName) {
    return deviceName + " OTPROM Protect Info";
}

// section and key are views: the strings behind them have to live until WriteEntries returns.
struct Entry {
    std::string_view section;
    std::string_view key;
    std::string value;
};

// Writes the entries in one replacement of the profile, or none of them when one cannot
// be stored.
bool WriteEntries(CIniFile& profile, const std::vector<Entry>& entries) {
    return profile.Update([&](CIniDocument& document) {
        // Checks and sets alternate, so the document may already hold earlier entries when a bad
        // one turns up; returning false is what keeps them out of the profile.
        for (const Entry& entry : entries) {
            if (!CIniFile::ValidSection(entry.section) || !CIniFile::ValidValue(entry.value))
                return false;
            document.Set(entry.section, entry.key, entry.value);
        }
        return true;
    });
}

std::unique_ptr<CProfileStore>& StoreSlot() {
    static std::unique_ptr<CProfileStore> store;
    return store;
}

} // namespace

// ---- WindowPlacement

void WindowPlacement::Parse(std::string_view text) {
    // This order is the stored format and has to match Format; note that right comes before top.
    std::array<int*, 11> fields = {&length,     &flags,      &showCommand, &minimizedX,
                                   &minimizedY, &maximizedX, &maximizedY,  &left,
                                   &right,      &top,        &bottom};
    // Short or damaged text fills the fields up to the first bad one: "44, 0, 1" sets length,
    // flags and showCommand, and the other eight keep their previous values.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        int value = 0;
        if (!ReadDecimal(text, value))
            return;
        *fields[i] = value;
        if (i + 1 < fields.size() && !SkipComma(text))
            return;
    }
}

std::string WindowPlacement::Format() const {
    std::string text;
    for (int value : {length, flags, showCommand, minimizedX, minimizedY, maximizedX, maximizedY,
                      left, right, top, bottom}) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(value);
    }
    return text;
}

// ---- FontSetting

FontSetting FontSetting::Parse(std::string_view text) {
    std::size_t comma = text.find(',');
    // With no comma, or nothing before it, there is no face name to use.
    if (comma == 0 || comma == std::string_view::npos)
        return FontSetting{};
    FontSetting font;
    // Only the stored name is cut to maxFaceLength. The view moves on past the real comma, so a
    // long name does not disturb the numbers.
    font.faceName = text.substr(0, std::min(comma, maxFaceLength));
    text.remove_prefix(comma + 1);
    int italic = 0;
    // All four numbers must be present: "Mono,-12,400,0" lacks the last and gives the default
    // font, not a half-read one.
    if (!ReadDecimal(text, font.height) || !SkipComma(text) || !ReadDecimal(text, font.weight) ||
        !SkipComma(text) || !ReadDecimal(text, italic) || !SkipComma(text) ||
        !ReadDecimal(text, font.unused))
        return FontSetting{};
    font.italic = static_cast<std::uint8_t>(italic);
    return font;
}

std::string FontSetting::Format() const {
    return faceName + "," + std::to_string(height) + "," + std::to_string(weight) + "," +
           std::to_string(italic) + "," + std::to_string(unused);
}

// ---- CProfileStore

CProfileStore& CProfileStore::Instance() {
    std::unique_ptr<CProfileStore>& store = StoreSlot();
    // After Release the next call builds a new store; references obtained before it must not be
    // used any more.
    if (!store)
        store.reset(new CProfileStore());
    return *store;
}

void CProfileStore::Release() {
    StoreSlot().reset();
}

CProfileStore::CProfileStore() : name("Kelvra"), profile(ProfilePath()) {}

bool CProfileStore::ReadPlacement(PlacementKey key, WindowPlacement& placement) const {
    std::string text = profile.ReadString(resumeSection, PlacementKeyText(key), "");
    if (text.empty())
        return false;
    // True means that an entry exists, not that it is complete: fields it lacks keep the caller's
    // values.
    placement.Parse(text);
    return true;
}

bool CProfileStore::WritePlacement(PlacementKey key, const WindowPlacement& placement) {
    return profile.WriteString(resumeSection, PlacementKeyText(key), placement.Format());
}

bool CProfileStore::ReadOpenWindows(std::vector<int>& commands) const {
    std::string text = profile.ReadString(resumeSection, "ResumeMenuID", "");
    for (std::string_view piece : Split(text, ',')) {
        int command = 0;
        if (ReadDecimal(piece, command)) // a blank piece is no window
            commands.push_back(command);
    }
    // Tells whether the entry has text, so it can be true with no command found. Commands are
    // appended to what the caller passed in.
    return !text.empty();
}

bool CProfileStore::WriteOpenWindows(const std::vector<int>& commands) {
    // The text ends in a separator: 101 and 205 give "101, 205, ", whose blank last piece
    // ReadOpenWindows skips. An empty list is stored as empty text.
    std::string text;
    for (int command : commands)
        text += std::to_string(command) + ", ";
    return profile.WriteString(resumeSection, "ResumeMenuID", text);
}

FontSetting CProfileStore::ReadFont() const {
    return FontSetting::Parse(profile.ReadString(resumeSection, "Font", FontSetting::defaultText));
}

int CProfileStore::ReadShowDialogAtStart() const {
    return profile.ReadInt(resumeSection, "DispInitDlg", 1);
}

bool CProfileStore::WriteShowDialogAtStart(int show) {
    return profile.WriteInt(resumeSection, "DispInitDlg", show);
}

namespace {

bool HistoryEntry(const CIniDocument& document, HistoryKind kind, int index, std::string& text) {
    // The first sound choice is the fixed noSound, supplied without looking at the file.
    if (kind == HistoryKind::Sound && index == 0) {
        text = CEnvironment::noSound;
        return true;
    }
    text = document.ReadString(HistorySection(kind), std::to_string(index), "");
    // A damaged entry (a line break or NUL in it) ends the list as a gap does: kept in the
    // list, it could not be written back, and no later choice would be stored.
    return !text.empty() && CIniFile::ValidValue(text);
}

} // namespace

bool CProfileStore::ReadHistory(HistoryKind kind, int index, std::string& text) const {
    return HistoryEntry(profile.Read(), kind, index, text);
}

bool CProfileStore::WriteHistory(HistoryKind kind, int index, const std::string& text) {
    return profile.WriteString(HistorySection(kind), std::to_string(index), text);
}

std::vector<std::string> CProfileStore::ReadHistoryList(HistoryKind kind) const {
    // one read of the file for the whole list, not one per entry
    const CIniDocument document = profile.Read();
    std::vector<std::string> list;
    std::string text;
    // For sounds the first element is noSound, so at most historyLength - 1 of them come from the
    // file.
    for (int index = 0;
         index < static_cast<int>(historyLength) && HistoryEntry(document, kind, index, text);
         ++index)
        list.push_back(text);
    return list;
}

bool CProfileStore::AddToHistory(HistoryKind kind, std::vector<std::string>& list,
                                 const std::string& chosen) {
    if (kind == HistoryKind::Sound) {
        // Position 0 belongs to noSound, so a new sound goes in at 1; the minimum keeps the
        // position valid for an empty list.
        list.insert(list.begin() +
                        static_cast<std::ptrdiff_t>(std::min<std::size_t>(1, list.size())),
                    chosen);
    } else {
        // Choosing C from A, B, C gives C, A, B: removing the old occurrence first keeps it from
        // being listed twice.
        std::erase(list, chosen);
        list.insert(list.begin(), chosen);
    }
    std::string_view section = HistorySection(kind);
    return profile.Update([&](CIniDocument& document) {
        // The insertion shifts later entries, so their numbered keys are rewritten as well. The
        // list itself is not cut and may grow longer than what is stored.
        for (std::size_t index = 0; index < std::min(list.size(), historyLength); ++index)
            if (!list[index].empty()) {
                if (!CIniFile::ValidValue(list[index]))
                    return false;
                document.Set(section, std::to_string(index), list[index]);
            }
        return true;
    });
}

bool CProfileStore::LoadEnvironment(CEnvironment& environment, std::uint8_t unitNo,
                                    std::uint8_t deviceNo) const {
    CIniDocument document = profile.Read();
    std::string section = EnvironmentSection(unitNo, deviceNo);
    auto number = [&](std::string_view key, int fallback) {
        return document.ReadInt(section, key, fallback);
    };
    // Has to come first: without a stored id address, idCodeAddress and idCodeFormat are not set
    // below and stay as this call leaves them.
    environment.ClearSettings();
    environment.unitNo = static_cast<std::uint8_t>(number("UnitNo", unitNo));
    environment.deviceNo = static_cast<std::uint8_t>(number("DeviceNo", deviceNo));
    environment.offsetAddress = static_cast<std::uint32_t>(number("OffsetAddr", 0));
    environment.lockType = static_cast<std::uint8_t>(number("LockType", 0));
    std::string idAddress = document.ReadString(section, "CryptAddr", noIdAddress);
    if (idAddress != noIdAddress) {
        ReadHexNumber(idAddress, environment.idCodeAddress);
        environment.idCodeFormat = static_cast<std::uint32_t>(number("CryptType", 0));
    }
    environment.scriptName = document.ReadString(section, "ScriptName", "");
    environment.clockTiming = static_cast<std::uint32_t>(number("ClockTiming", 0));
    environment.firmRewrite = number("FirmRewrite", 0);
    environment.idAreaCheck = number("IDcodeWrite", 0);
    // Port and baud rate live in one common section, shared by all units and devices.
    environment.commPort = document.ReadInt(commSection, "CommPort", 0);
    environment.baudRate = document.ReadInt(commSection, "BaudRate", 0);
    return true;
}

bool CProfileStore::SaveEnvironment(const CEnvironment& environment, std::uint8_t unitNo,
                                    std::uint8_t deviceNo) {
    auto decimal = [](auto value) { return std::to_string(static_cast<int>(value)); };
    std::string section = EnvironmentSection(unitNo, deviceNo);
    std::string idAddress = environment.idCodeAddress == 0
                                ? std::string(noIdAddress)
                                : FormatHex(environment.idCodeAddress, false);
    std::vector<Entry> entries = {
        {section, "UnitNo", decimal(environment.unitNo)},
        {section, "DeviceNo", decimal(environment.deviceNo)},
        {section, "OffsetAddr", decimal(environment.offsetAddress)},
        {section, "LockType", decimal(environment.lockType)},
        {section, "CryptAddr", idAddress},
        {section, "CryptType", decimal(environment.idCodeFormat)},
        {section, "ScriptName", environment.scriptName},
        {section, "ClockTiming", decimal(environment.clockTiming)},
        {section, "FirmRewrite", decimal(environment.firmRewrite)},
        {section, "IDcodeWrite", decimal(environment.idAreaCheck)},
        {commSection, "CommPort", decimal(environment.commPort)},
        {commSection, "BaudRate", decimal(environment.baudRate)},
    };
    std::erase_if(entries, [this](const Entry& entry) {
        return (keepStoredPort && entry.key == "CommPort") ||
               (keepStoredBaudRate && entry.key == "BaudRate");
    });
    return WriteEntries(profile, entries);
}

bool CProfileStore::LoadSounds(CEnvironment& environment) const {
    CIniDocument document = profile.Read();
    for (const SoundEntry& entry : soundEntries)
        environment.*entry.file =
            document.ReadString(soundSection, entry.key, CEnvironment::noSound);
    return true;
}

bool CProfileStore::SaveSounds(const CEnvironment& environment) {
    std::vector<Entry> entries;
    for (const SoundEntry& entry : soundEntries)
        entries.push_back({soundSection, entry.key, environment.*entry.file});
    return WriteEntries(profile, entries);
}

bool CProfileStore::LoadProtect(CEnvironment& environment, const std::string& deviceName) const {
    CIniDocument document = profile.Read();
    std::string section = ProtectSection(deviceName);
    environment.protectType = document.ReadInt(section, "Protect Type", 0);
    environment.protectStatus =
        static_cast<std::uint16_t>(document.ReadInt(section, "Protect Status", 0));
    return true;
}

// The device name becomes part of the section name, so a name that ValidSection rejects makes the
// save return false with nothing stored.
bool CProfileStore::SaveProtect(const CEnvironment& environment, const std::string& deviceName) {
    std::string section = ProtectSection(deviceName);
    return WriteEntries(profile,
                        {{section, "Protect Type", std::to_string(environment.protectType)},
                         {section, "Protect Status", std::to_string(environment.protectStatus)}});
}

} // namespace qtx
