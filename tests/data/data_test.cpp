// Integrity of the shipped sample data: what the programs read from data/ must be
// well-formed before any reader test can trust it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the files under the data directory one by one and against each other. Small helpers read
// a file whole, cut it into lines and fields and decode hex digits; the tests build on them to
// verify record checksums, version marks, line ends and the names by which tables, information
// files, boot files and presets refer to one another. The tests share only constants, so they can
// run in any order. An unreadable file comes back as empty text, which the callers must turn into
// a failure themselves.
const fs::path dataDir = QTX_DATA_DIR;

// Binary mode keeps every CR and LF as stored, which the line-end test depends on.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines without their CR LF; the line-end test checks the ends themselves.
std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::string text = ReadAll(path);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without LF still counts, while a final LF adds no empty line: "a\r\nb" gives
        // two lines, "a\r\n" one. Blank lines in between are kept, so an index matches the line's
        // place in the file.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// Returns at least one field, even for empty text, so fields[0] can be read without a check. Empty
// fields are kept: "a,,b" gives three, and a trailing separator gives an empty last one.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = text.find(separator, pos);
        fields.push_back(text.substr(pos, end - pos));
        if (end == std::string::npos)
            return fields;
        pos = end + 1;
    }
}

std::string Trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    // Blank text has to leave here, since the length below needs a first and a last character. For
    // "  ab " these are 2 and 3, which gives length 2.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Upper(std::string text) {
    // The unsigned char parameter matters: toupper is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Accepts upper-case digits in pairs only: "0A" gives one byte, "0a" and "A" give nullopt. Empty
// text gives an empty list, not nullopt, so callers needing bytes must check the size too. After
// the test stoul has nothing left to throw on.
std::optional<std::vector<std::uint8_t>> HexBytes(const std::string& digits) {
    if (digits.size() % 2 != 0 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) {
            return std::isxdigit(c) && !std::islower(c);
        }))
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The extension is compared in upper case, so pass it that way, dot included. Sorting gives a
// fixed order, which directory iteration does not promise.
std::vector<fs::path> FilesWithExtension(const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dataDir))
        if (entry.is_regular_file() && Upper(entry.path().extension().string()) == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Checks every record of an Intel HEX or Motorola S-record file (the first line decides);
// allowedTypes lists the record types ("00", "S1", ...) its reader accepts. The end
// record must be the last line.
void ExpectValidRecords(const fs::path& path, const std::string& allowedTypes) {
    SCOPED_TRACE(path.string());
    auto lines = Lines(path);
    ASSERT_FALSE(lines.empty());
    const bool intel = lines[0].rfind(":", 0) == 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        SCOPED_TRACE("line " + std::to_string(n + 1));
        const std::string& line = lines[n];
        ASSERT_GE(line.size(), 4u);
        ASSERT_EQ(line[0], intel ? ':' : 'S');
        auto bytes = HexBytes(line.substr(intel ? 1 : 2));
        // Five bytes are the least an Intel record holds: count, two address bytes, type and
        // checksum. A failed ASSERT leaves only this function, so the calling test goes on with
        // its next file.
        ASSERT_TRUE(bytes && bytes->size() >= (intel ? 5u : 1u));
        // An Intel count covers the data alone, an S-record count all that follows it.
        // ":00000001FF" has 5 bytes and count 0; "S9030000FC" has 4 bytes and count 3.
        EXPECT_EQ(bytes->size(), (*bytes)[0] + (intel ? 5u : 1u)) << "count field";
        unsigned sum = 0;
        for (auto b : *bytes)
            sum += b;
        // The checksum byte is part of the sum: the Intel example adds up to 0x100, low byte 0,
        // and the S9 example to 0xFF.
        EXPECT_EQ(sum & 0xFF, intel ? 0u : 0xFFu) << "checksum";
        char type[3];
        std::snprintf(type, sizeof type, "%02X", (*bytes)[3]);
        const std::string recordType = intel ? type : line.substr(0, 2);
        // A plain text search, so the spaces in allowedTypes are needed: "0102" run together would
        // also accept type 10.
        EXPECT_NE(allowedTypes.find(recordType), std::string::npos) << "record " << recordType;
        const bool end = intel ? (*bytes)[3] == 1 : line[1] >= '7';
        // Comparing the two flags works both ways: an end record before the last line fails, and
        // so does a last line that is no end record.
        EXPECT_EQ(end, n + 1 == lines.size()) << "end record must close the file";
    }
}

// The 12-character boot file name whose characters 6 to 8 carry the version.
bool BootNameValid(const std::string& name) {
    // The length test comes first and keeps begin() + 8 inside the name. "ABCDE105.UDP" passes
    // with 105 as its digits; the other characters are not looked at.
    return name.size() == 12 && std::all_of(name.begin() + 5, name.begin() + 8,
                                            [](unsigned char c) { return std::isdigit(c); });
}

// Version texts of the form 1.05.02.
bool IsVersionText(const std::string& text) {
    const std::string pattern = "9.99.99";
    // A 9 in the pattern stands for any digit, other characters for themselves. The sizes must be
    // equal first, because std::equal reads as many pattern characters as the text has. "1.5.02"
    // already fails there.
    return text.size() == pattern.size() &&
           std::equal(text.begin(), text.end(), pattern.begin(), [](unsigned char c, char p) {
               return p == '9' ? std::isdigit(c) != 0 : c == p;
           });
}

// The device tests walk these tables only; attributeTables joins them just for the title test. A
// name beginning with VKD selects the other range of unit numbers.
const std::vector<std::string> unitTables = {"QtxMcu32.tbl", "VkdMcu12.tbl", "QTXMCU1M.TBL",
                                             "VKDMCU1M.TBL"};
const std::vector<std::string> attributeTables = {"McuInf.tbl", "MCUINF1M.TBL"};

} // namespace

TEST(SampleData, HexFilesHaveValidRecordsChecksumsAndEndRecord) {
    auto hexFiles = FilesWithExtension(".HEX");
    // An exact count, so a HEX file added to or removed from the data directory, at any depth,
    // needs a change here.
    ASSERT_EQ(hexFiles.size(), 6u);
    for (const auto& path : hexFiles)
        ExpectValidRecords(path, "00 01 02 04");

    // The boot-file reader refuses Intel type 04 and S4-S6 records.
    auto bootFiles = FilesWithExtension(".UDP");
    ASSERT_FALSE(bootFiles.empty());
    for (const auto& path : bootFiles)
        ExpectValidRecords(path, "00 01 02 S0 S1 S2 S3 S7 S8 S9");
    auto mapFiles = FilesWithExtension(".MAP");
    ASSERT_FALSE(mapFiles.empty());
    // No Intel type is listed, so a map file in Intel format fails, just as an S-record file fails
    // among the HEX files above.
    for (const auto& path : mapFiles)
        ExpectValidRecords(path, "S0 S1 S2 S3 S7 S8 S9");
}

TEST(SampleData, FirmwareSecondLineCarriesVersionOfItsModelAndKind) {
    struct Case {
        const char* file;
        bool model1M;
        bool kindS;
    };
    const Case cases[] = {
        {"FirmWare/QTX1_S.HEX", false, true},
        {"FirmWare/QTX1_P.HEX", false, false},
        {"FirmWare/QTX1M_S.HEX", true, true},
        {"FirmWare/QTX1M_P.HEX", true, false},
        {"QTX.HEX", false, false},
        {"QTX1024.HEX", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto lines = Lines(dataDir / c.file);
        ASSERT_GE(lines.size(), 2u);
        // Colon, two count digits, four address digits and two type digits fill positions 0 to 8;
        // six version digits from position 9 make 15.
        ASSERT_GE(lines[1].size(), 15u);
        EXPECT_EQ(lines[1].substr(7, 2), "00") << "the version lies in a data record";
        auto version = HexBytes(lines[1].substr(9, 6));
        // A line starting ":1000000004A802" gives bytes 04 A8 02: D is 4, high digit A means a 1M
        // model and low digit 8 kind S. The box takes the same three bytes in
        // CSimBox::DownloadLine.
        ASSERT_TRUE(version);
        // Version D.XX.YY of the newer format: D >= 4, X1 < A for a QTX-I, X2 >= 8 for S.
        const unsigned d = (*version)[0], xx = (*version)[1];
        EXPECT_GE(d, 4u);
        EXPECT_LE(d, 0xFu);
        EXPECT_EQ((xx >> 4) >= 0xA, c.model1M);
        EXPECT_EQ((xx & 0xF) >= 8, c.kindS);
    }
}

TEST(SampleData, TableTitleLinesEndInSevenCharacterVersion) {
    std::vector<std::string> tables = unitTables;
    tables.insert(tables.end(), attributeTables.begin(), attributeTables.end());
    for (const auto& table : tables) {
        SCOPED_TRACE(table);
        auto lines = Lines(dataDir / table);
        ASSERT_FALSE(lines.empty());
        const std::string& title = lines[0];
        // Guards the subtractions below, which would wrap on a shorter title. In "Units 1.05.02",
        // 13 characters long, the version starts at 6 and the space is at 5.
        ASSERT_GT(title.size(), 7u);
        // A title must not look like an entry: the device tests read a leading # as a unit and a
        // leading * as a device.
        EXPECT_EQ(std::string("#*@%&[").find(title[0]), std::string::npos);
        EXPECT_TRUE(IsVersionText(title.substr(title.size() - 7))) << title;
        EXPECT_EQ(title[title.size() - 8], ' ') << "the version stands apart: " << title;
    }
}

TEST(SampleData, WindowsTextFilesEndEveryLineWithCrLf) {
    for (const auto& entry : fs::recursive_directory_iterator(dataDir)) {
        const auto& path = entry.path();
        const std::string extension = Upper(path.extension().string());
        // Whatever is not skipped here counts as text, so a binary file put under the data
        // directory needs an exclusion of its own. The sim test applies to a file's immediate
        // parent directory only.
        if (!entry.is_regular_file() || extension == ".MD" || extension == ".PY" ||
            path.parent_path().filename() == "sim")
            continue;
        SCOPED_TRACE(path.string());
        std::string text = ReadAll(path);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        // Both halves of the pair are checked: "\r\r\n" passes the LF test but fails at its first
        // CR. ASSERT stops at the first bad byte rather than reporting each one.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
            }
            if (text[i] == '\r') {
                ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
            }
        }
    }
}

TEST(SampleData, DeviceLinesAndTheFilesTheyNameAreConsistent) {
    std::vector<std::string> bootNames;
    for (const auto& table : unitTables) {
        SCOPED_TRACE(table);
        const bool vkd = Upper(table).rfind("VKD", 0) == 0;
        for (const auto& line : Lines(dataDir / table)) {
            SCOPED_TRACE(line);
            // The marker character is cut off so that fields[0] is the bare number. A blank line
            // is handled apart because substr(1) throws on empty text.
            auto fields = Split(line.empty() ? std::string() : line.substr(1), ',');
            for (auto& field : fields)
                field = Trim(field);
            if (line.rfind("#", 0) == 0) {
                // Unit numbers are hexadecimal. Text that is no number makes stoul throw, which
                // GoogleTest reports as a failure of this test.
                const unsigned long unit = std::stoul(fields[0], nullptr, 16);
                EXPECT_TRUE(vkd ? unit >= 1 && unit <= 9 : unit >= 0x10 && unit <= 0xFE);
            }
            if (line.rfind("*", 0) != 0)
                continue;
            ASSERT_GE(fields.size(), 3u);
            EXPECT_FALSE(fields[1].empty());
            if (fields[2].rfind("{", 0) == 0) {
                // File form: the MCU information file must hold the device's section.
                const std::string infoFile = fields[2].substr(1, fields[2].size() - 2);
                bool found = false;
                for (const auto& infoLine : Lines(dataDir / infoFile)) {
                    const auto eq = infoLine.find('=');
                    const std::string key = Upper(Trim(infoLine.substr(0, eq)));
                    const std::string value =
                        eq == std::string::npos ? "" : Trim(infoLine.substr(eq + 1));
                    if (key == "MCU NAME" && Upper(value) == Upper(fields[1]))
                        found = true;
                    // Boot and mapping files are gathered from every section, not only the
                    // device's own, so the whole information file is checked and a name may be
                    // collected more than once.
                    if (key == "BOOTDOWNLOAD FILE")
                        bootNames.push_back(value);
                    if (key == "MAPPING FILE") {
                        EXPECT_TRUE(fs::exists(dataDir / value)) << value;
                    }
                }
                EXPECT_TRUE(found) << "no section for " << fields[1] << " in " << infoFile;
                continue;
            }
            ASSERT_GE(fields.size(), 10u) << "inline device lines have at least ten fields";
            EXPECT_EQ(fields[8].size(), 16u) << "attribute string";
            // The boot file is an optional thirteenth field; shorter inline lines are valid
            // without one.
            if (fields.size() >= 13)
                bootNames.push_back(fields[12]);
        }
    }
    // Without this the loop below would pass on an empty list and check nothing.
    ASSERT_FALSE(bootNames.empty());
    for (const auto& name : bootNames) {
        EXPECT_TRUE(BootNameValid(name)) << name;
        EXPECT_TRUE(fs::exists(dataDir / name)) << name;
    }
    // The other direction: a boot file that no table names must still have a valid name.
    for (const auto& path : FilesWithExtension(".UDP"))
        EXPECT_TRUE(BootNameValid(path.filename().string())) << path;
}

TEST(SampleData, EveryTableDeviceHasAnEmulatorPreset) {
    // (unit, device, name) as the unit tables and the presets state them.
    std::vector<std::string> tableDevices, presetDevices;
    for (const auto& table : unitTables) {
        std::string unit;
        for (const auto& line : Lines(dataDir / table)) {
            auto fields = Split(line.empty() ? std::string() : line.substr(1), ',');
            // A unit line applies to the device lines after it until the next one. Numbers are
            // rewritten in decimal, so 10 in a table equals 0x10 or 16 in a preset.
            if (line.rfind("#", 0) == 0)
                unit = std::to_string(std::stoul(fields[0], nullptr, 16));
            if (line.rfind("*", 0) == 0)
                tableDevices.push_back(unit + "/" +
                                       std::to_string(std::stoul(fields[0], nullptr, 16)) + "/" +
                                       Trim(fields[1]));
        }
    }
    // Every entry directly in this directory is read as a preset; another kind of file there would
    // add a "//" entry and fail the comparison.
    for (const auto& entry : fs::directory_iterator(dataDir / "sim")) {
        std::string name, unit, device;
        for (const auto& line : Lines(entry.path())) {
            const auto eq = line.find('=');
            const std::string key = Trim(line.substr(0, eq));
            const std::string value = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
            // A lambda, so that stoul, which throws on text without a number, runs for the unit
            // and device keys only. Base 0 lets the prefix decide between hexadecimal, octal and
            // decimal.
            const auto number = [&] { return std::to_string(std::stoul(value, nullptr, 0)); };
            if (key == "name")
                name = value;
            else if (key == "unit")
                unit = number();
            else if (key == "device")
                device = number();
        }
        presetDevices.push_back(unit + "/" + device + "/" + name);
    }
    std::sort(tableDevices.begin(), tableDevices.end());
    // Several tables may list the same device, so repeats are dropped, which needs the sort first.
    // Presets keep theirs: two presets for one device fail, as does a preset that no table lists.
    tableDevices.erase(std::unique(tableDevices.begin(), tableDevices.end()), tableDevices.end());
    std::sort(presetDevices.begin(), presetDevices.end());
    EXPECT_EQ(presetDevices, tableDevices);
}
