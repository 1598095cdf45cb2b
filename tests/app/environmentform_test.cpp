// The Environment Setting form on the sample devices, without a widget.
#include "app/environmentform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "devinfo/environment.h"
#include "devinfo/profilestore.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace qtx {
namespace {

// Drives the Environment Setting form as its dialog would and checks what it offers, accepts and
// saves. Open selects a unit, names the device in the global environment and lets the form pick
// its start device; Stored reads back what the profile then holds. The profile store and
// Environment() are shared by the whole process, so the fixture resets both before each test and
// releases the store after it. A temporary configuration folder keeps the profile of one test away
// from the next.
class EnvironmentForm : public ::testing::Test {
protected:
    // Members are built before this body runs, so the environment variables already point at the
    // test's folders when the store is released and later opened again.
    EnvironmentForm() {
        CProfileStore::Release();
        Environment() = CEnvironment{};
    }
    // The body runs before the members are destroyed, so the store is let go while its folder and
    // the variables still exist.
    ~EnvironmentForm() override { CProfileStore::Release(); }

    // The form as the initial setting opens it on a unit, the environment naming the device.
    CEnvironmentForm Open(std::uint8_t unit, std::uint8_t deviceNo, bool linkReady = true) {
        // This record ends with the function, so the returned form must work on its own copy,
        // which the tests read as form.device.
        CMcuInfo record;
        SelectUnit(record, false, unit);
        record.unitNo = unit;
        Environment().deviceNo = deviceNo;
        CEnvironmentForm form(record, docDevice, linkReady, false);
        // Without a link no device is chosen, and the form is returned as its constructor left it.
        if (!linkReady)
            return form;
        const std::vector<DeviceListEntry> devices = form.Devices();
        const int start = form.StartDevice(devices);
        // A negative start means that no listed device fits, so it must not be used as an index.
        form.ChooseDevice(start < 0 ? 0xFF : devices[static_cast<std::size_t>(start)].deviceNo);
        return form;
    }
    // What a device's pair holds in the profile.
    static CEnvironment Stored(std::uint8_t unit, std::uint8_t deviceNo) {
        // Loading into a fresh environment rather than the global one keeps a check from passing
        // on values that Save left only in memory.
        CEnvironment stored;
        CProfileStore::Instance().LoadEnvironment(stored, unit, deviceNo);
        return stored;
    }

    // The order matters: the folder must exist before configHome takes its path, and it is
    // destroyed after the variable has been restored.
    test::CTempDir config;
    test::CScopedEnv configHome{"XDG_CONFIG_HOME", config.Path().c_str()};
    test::CScopedEnv programFolder{"QTX_PROGRAM_DIR", QTX_DATA_DIR};
    CMcuInfo docDevice;
};

// The lock type, clock, boot rewrite and ID page each sample device shape offers, from what
// its pair holds in the profile.
TEST_F(EnvironmentForm, EachDeviceShapeOffersItsChoicesFromTheStoredEnvironment) {
    struct Case {
        const char* name;
        std::uint8_t unit, deviceNo;
        std::uint8_t storedLock;
        std::uint32_t storedClock;
        int lockType;   // what the record takes
        int clockIndex; // -1: none shown
        int clockTiming;
        bool idPage, idFormatFixed;
        int idLimit; // in the start format
    };
    // Stored and expected values differ where the form corrects them. KX-100 turns lock 5 into 0,
    // and clock 7 into timing 0 with no choice shown, while KV-310 has no ID page and keeps lock 9
    // as stored.
    const Case cases[] = {
        // a lock value outside the pair of choices falls back to "effective"
        {"KX-100", 0x12, 0x01, 5, 1, 0, 1, 1, true, false, 7},
        {"KX-100", 0x12, 0x01, 1, 7, 1, -1, 0, true, false, 7},
        {"KV-310", 0x03, 0x01, 9, 1, 9, -1, 0, false, false, 0},
        // a word-wide ID code is typed in HEX, three digits a cell
        {"KV-320", 0x03, 0x02, 1, 0, 0, 0, 0, true, true, 12},
        // a fixed clock shows the device's own
        {"KX-510W", 0x31, 0x03, 1, 0, 0, 1, 1, true, false, 4},
        {"KX-400F", 0x31, 0x01, 1, 1, 1, 0, 0, true, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvironment stored;
        stored.unitNo = c.unit;
        stored.deviceNo = c.deviceNo;
        stored.lockType = c.storedLock;
        stored.clockTiming = c.storedClock;
        stored.firmRewrite = 1;
        // The pair must be in the profile before Open, because the form takes these values from
        // there when the device is chosen.
        ASSERT_TRUE(CProfileStore::Instance().SaveEnvironment(stored, c.unit, c.deviceNo));
        CEnvironmentForm form = Open(c.unit, c.deviceNo);
        EXPECT_EQ(form.device.deviceName, c.name);
        EXPECT_EQ(form.device.lockType, c.lockType);
        EXPECT_EQ(form.ClockIndex(), c.clockIndex);
        EXPECT_EQ(form.device.clockTiming, c.clockTiming);
        // The stored flag is 1 for every case, so the box starts ticked exactly where the device
        // offers the rewrite.
        EXPECT_EQ(form.FirmRewriteStart(), form.FirmRewriteAvailable());
        EXPECT_EQ(form.IdPage(), c.idPage);
        // Devices without an ID page end here, so the last two columns of their rows are not
        // compared.
        if (!c.idPage)
            continue;
        EXPECT_EQ(form.IdFormatFixed(), c.idFormatFixed);
        form.ChooseIdFormat(form.StartIdFormat());
        EXPECT_EQ(form.device.idCodeFormat, c.idFormatFixed ? 1 : 0);
        EXPECT_EQ(form.IdCodeLimit(), c.idLimit);
    }
}

TEST_F(EnvironmentForm, TheIdCodeKeepsOnlyItsFormatsCharactersAndLength) {
    CEnvironmentForm form = Open(0x12, 0x01); // KX-100: seven ASCII characters
    form.ChooseIdFormat(CEnvironmentForm::kAsciiFormat);
    bool dropped = false;
    // The comma and the accented letter go, while the space and the tilde stay.
    EXPECT_EQ(form.KeepIdChars(U"12,34 \u00e9~", dropped), "1234 ~");
    EXPECT_TRUE(dropped) << "a comma would end the code in the setting files";
    EXPECT_EQ(form.KeepIdChars(U"ABC", dropped), "ABC");
    // The flag is set afresh by each call; the true from the line before does not linger.
    EXPECT_FALSE(dropped);
    EXPECT_EQ(form.IdCodeLimit(), 7);
    form.ChooseIdFormat(CEnvironmentForm::kHexFormat);
    // HEX drops the hyphen and the space but keeps the Z: the filter passes letters and digits,
    // not only 0 to F.
    EXPECT_EQ(form.KeepIdChars(U"0a-Z 9", dropped), "0aZ9");
    EXPECT_TRUE(dropped);
    EXPECT_EQ(form.IdCodeLimit(), 14) << "two digits a byte";
    EXPECT_EQ(form.FileIdFormat(1), CEnvironmentForm::kHexFormat);
    EXPECT_EQ(form.FileIdFormat(0), CEnvironmentForm::kAsciiFormat);

    CEnvironmentForm wide = Open(0x03, 0x02); // KV-320: four word-wide cells
    EXPECT_EQ(wide.FileIdFormat(0), CEnvironmentForm::kHexFormat) << "whatever the file says";
    wide.ChooseIdFormat(CEnvironmentForm::kHexFormat);
    EXPECT_EQ(wide.IdCodeLimit(), 12) << "three digits a cell";
}

TEST_F(EnvironmentForm, TheDocumentsCodeIsOfferedForTheSamePairOnce) {
    SelectDevice(docDevice, false, 0x12, 0x01, false);
    // The code alone is not enough. It is offered only after idCleared is set too, and only while
    // the form's unit and device match the document's.
    docDevice.idCode = "1234567";
    EXPECT_EQ(Open(0x12, 0x01).RememberedIdCode(), std::nullopt) << "not collated";
    docDevice.idCleared = 1;
    EXPECT_EQ(Open(0x12, 0x01).RememberedIdCode(), "1234567");
    CEnvironmentForm other = Open(0x12, 0x01);
    // Open had picked the matching device 0x01; switching to another one withdraws the offer.
    other.ChooseDevice(0x02);
    EXPECT_EQ(other.RememberedIdCode(), std::nullopt);
}

// KX-400F fixes block protection: a stored "All" is not kept, and only the bits a profile
// holds can be switched.
TEST_F(EnvironmentForm, TheProtectRuleFollowsTheDeviceAndTheSixteenBitsAProfileHolds) {
    // The values are written before Open so that the form meets them as stored settings. 65535 is
    // 0xFFFF, so bits 0 to 15 all start on.
    CProfileStore::Instance().Profile().WriteString("KX-400F OTPROM Protect Info", "Protect Type",
                                                    "0");
    CProfileStore::Instance().Profile().WriteString("KX-400F OTPROM Protect Info", "Protect Status",
                                                    "65535");
    CEnvironmentForm form = Open(0x31, 0x01);
    ASSERT_TRUE(form.ProtectUsable());
    EXPECT_FALSE(form.ProtectTypeChoosable());
    EXPECT_EQ(form.protectType, 1);
    for (int bit : {0, 15})
        EXPECT_TRUE(form.ProtectBitOn(bit)) << bit;
    EXPECT_FALSE(form.ProtectBitOn(16));
    // Bit 16 can be chosen but not edited, so the following call leaves the status unchanged.
    form.ChooseProtectBit(16);
    EXPECT_FALSE(form.ProtectStateEditable());
    form.SetProtectState(false);
    EXPECT_EQ(form.protectStatus, 0xFFFF);
    // Clearing bit 15 takes 0x8000 from 0xFFFF and leaves 0x7FFF.
    form.ChooseProtectBit(15);
    EXPECT_TRUE(form.ProtectStateEditable());
    form.SetProtectState(false);
    EXPECT_EQ(form.protectStatus, 0x7FFF);
    form.ChooseProtectType(0);
    EXPECT_FALSE(form.ProtectStateEditable()) << "All protects every area";

    ASSERT_TRUE(form.Save({.port = 1, .baud = 9600}));
    // Save carries the type and status over to the device record as well as to the profile.
    EXPECT_EQ(form.device.protectTypeSetting, 0u);
    EXPECT_EQ(form.device.protectStatusSetting, 0x7FFF);
    CEnvironment saved;
    CProfileStore::Instance().LoadProtect(saved, "KX-400F");
    EXPECT_EQ(saved.protectStatus, 0x7FFF);

    EXPECT_FALSE(Open(0x12, 0x01).ProtectUsable()) << "KX-100 has no protect bits";
}

TEST_F(EnvironmentForm, OkSavesTheLineAlwaysAndTheDeviceOnlyWithALink) {
    CEnvironmentForm offline = Open(0x03, 0x01, false);
    EXPECT_EQ(offline.device.deviceFound, 0) << "the copy is cleared";
    // The path cannot be written, yet Save succeeds: without a link the environment file does not
    // decide the result.
    ASSERT_TRUE(offline.Save({.port = 2, .baud = 38400, .environmentFile = "/nonexistent/x.efi"}));
    EXPECT_EQ(Environment().commPort, 2);
    EXPECT_EQ(Environment().baudRate, 38400);
    EXPECT_EQ(Stored(0, 0).deviceNo, 0) << "nothing of the device is saved";

    CEnvironmentForm form = Open(0x03, 0x01); // KV-310
    // The text is read as hexadecimal, so 1234 is stored as 0x1234.
    form.SetOffsetText("1234");
    ASSERT_TRUE(form.Save({.port = 1, .baud = 19200, .firmRewrite = true, .dontShow = true}));
    // Save writes the same settings twice, under the pair 0/0 and under the device's own pair.
    for (auto [unit, deviceNo] : {std::pair<std::uint8_t, std::uint8_t>{0, 0}, {0x03, 0x01}}) {
        const CEnvironment stored = Stored(unit, deviceNo);
        EXPECT_EQ(stored.unitNo, 0x03);
        EXPECT_EQ(stored.deviceNo, 0x01);
        EXPECT_EQ(stored.offsetAddress, 0x1234u);
        EXPECT_EQ(stored.lockType, form.device.lockType);
    }
    EXPECT_EQ(CProfileStore::Instance().ReadShowDialogAtStart(), 0);

    // A file that cannot be written keeps the dialog open; the profile is saved by then.
    form.SetOffsetText("2000");
    EXPECT_FALSE(form.Save({.port = 1, .baud = 19200, .environmentFile = "/nonexistent/x.efi"}));
    EXPECT_EQ(Stored(0x03, 0x01).offsetAddress, 0x2000u);
    // The same form can be saved again after the failure, this time with a writable path.
    const std::filesystem::path file = config / "kv310.efi";
    EXPECT_TRUE(form.Save({.port = 1, .baud = 19200, .environmentFile = file.string()}));
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
} // namespace qtx
