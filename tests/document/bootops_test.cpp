// Tests of the document's boot-area operations against the emulator.
#include "support/operationsfixture.h"

#include "document/bootfile.h"
#include "report/results.h"

namespace qtx::test {
namespace {

using Wire = std::vector<std::string>;

class BootOperations : public DocumentOperations {
protected:
    // Cells start..end of a pattern that fits every cell width; returns their 16-bit sum.
    std::uint16_t Pattern(std::uint32_t start, std::uint32_t end) {
        std::vector<std::uint16_t> cells(end - start + 1);
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            cells[i] = static_cast<std::uint16_t>((i * 7 + 3) & 0xFF);
            sum = static_cast<std::uint16_t>(sum + cells[i]);
        }
        SetFlash(start, cells);
        return sum;
    }
    static std::string Report(const char* operation, std::uint32_t start, std::uint32_t end,
                              std::uint16_t checksum) {
        return FormatText(">%s : 0.0 sec.\n Start address   %06XH\n End address     %06XH\n"
                          " Checksum        %04XH\n *** finished ***\n\n",
                          {std::string_view(operation), start, end, checksum});
    }
    CHintLog views;
};

TEST_F(BootOperations, BootReadFillsTheRamOnBothFamilies) {
    const struct {
        const Sample* sample;
        std::uint32_t start, end;
    } cases[] = {{&kKx120b, 0x000800, 0x000FFF}, {&kKx500w, 0x008000, 0x0087FF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample->preset);
        Select(*c.sample);
        doc.AddObserver(&views);
        views.hints.clear();
        const std::uint16_t sum = Pattern(c.start, c.end);
        EXPECT_TRUE(doc.BootRead(c.start, c.end, true)) << std::hex << doc.link.result;
        EXPECT_EQ(user.log, Report("Boot Read", c.start, c.end, sum));
        std::uint32_t index = 0;
        ASSERT_TRUE(doc.link.Map().RamIndexOf(c.start, index));
        EXPECT_EQ(Ram(index, c.end - c.start + 1), Flash(c.start, c.end - c.start + 1));
        EXPECT_EQ(std::count(views.hints.begin(), views.hints.end(), kHintRamChanged), 1);
        doc.RemoveObserver(&views);
        user.log.clear();
    }
}

TEST_F(BootOperations, TableDrivenBootReadChecksTheBootAreaBeforeSending) {
    Select(kKx500w); // boot area 008000-0087FF, outside the device range
    const struct {
        std::uint32_t start, end, result;
    } cases[] = {
        {0x007FFE, 0x0087FF, kResultStartOutOfRange},
        {0x008000, 0x008800, kResultEndOutOfRange},
        {0x008100, 0x0080FF, kResultEndBelowStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_FALSE(doc.BootRead(c.start, c.end, true));
        EXPECT_EQ(doc.link.result, c.result);
        EXPECT_EQ(Since(), Wire{});
        EXPECT_EQ(user.log.rfind(FormatText(">Boot Read : 0.0 sec.\n Start address   %06XH\n"
                                            " End address     %06XH\n %s\n\n",
                                            {c.start, c.end,
                                             CResultReporter::FailureText(c.result).substr(1)}),
                                 0),
                  0u)
            << user.log;
        user.log.clear();
    }
}

TEST_F(BootOperations, BootProgramProgramsABlankAreaFromRamWithTheFirstEraseAddress) {
    Select(kKx120b);
    std::vector<std::uint16_t> image(0x800);
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint16_t>((0x12 + i) & 0xFF); // byte cells
        sum = static_cast<std::uint16_t>(sum + image[i]);
    }
    std::uint32_t index = 0;
    ASSERT_TRUE(doc.link.Map().RamIndexOf(0x000800, index));
    SetRam(index, image);
    ASSERT_TRUE(doc.link.EraseAll(0x000000)) << std::hex << doc.link.result;
    Since();
    user.log.clear();
    EXPECT_TRUE(doc.BootProgram(0x000800, 0x000FFF, true)) << std::hex << doc.link.result;
    EXPECT_EQ(Flash(0x000800, 0x800), image);
    EXPECT_EQ(Since().back(), Sent(0x8A, "000800000FFF00000000"));
    EXPECT_EQ(user.log, Report("Boot Program", 0x000800, 0x000FFF, sum));

    // programmed now: no longer blank
    user.log.clear();
    EXPECT_FALSE(doc.BootProgram(0x000800, 0x000FFF, true));
    EXPECT_EQ(user.log.find(">Boot Program : 0.0 sec.\n Start address   000800H\n"
                            " End address     000FFFH\n Blank defect (01) (address:000800H, "),
              0u)
        << user.log;
}

TEST_F(BootOperations, BootProgramWithoutAnEraseChoiceSendsNothing) {
    Select(kKx120b);
    doc.device.eraseAreas.clear();
    EXPECT_FALSE(doc.BootProgram(0x000800, 0x000FFF, true));
    EXPECT_EQ(doc.link.result, kResultParameterError);
    EXPECT_EQ(Since(), Wire{});
    EXPECT_EQ(user.log, ">Boot Program : 0.0 sec.\n Start address   000800H\n"
                        " End address     000FFFH\n Parameter error (00)\n\n");
}

TEST_F(BootOperations, BootVersionIsTheMcusThreeCharacters) {
    Select(kKx120b);
    std::uint32_t version = 0;
    EXPECT_TRUE(doc.BootVersion(version));
    EXPECT_EQ(version, 0x104u);
    Box([](sim::CSimBox& box) { box.SetBootVersion(""); }); // no boot program support
    EXPECT_FALSE(doc.BootVersion(version));
    EXPECT_EQ(version, 0x104u);
}

TEST_F(BootOperations, TheTableDrivenCheckKeepsTheBootProgramCurrent) {
    Select(kKx500w); // the MCU holds "202", the record names KX5BT203.UDP
    Environment().firmRewrite = 1;
    auto downloads = [&] {
        return Box([](sim::CSimBox& box) { return box.RequestCount(kCommandBootDownload); });
    };
    EXPECT_TRUE(doc.ReadTarget(0x000000, 0x0000FF, false)) << std::hex << doc.link.result;
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.BootVersion(); }), "203");
    EXPECT_TRUE(doc.ReadTarget(0x000000, 0x0000FF, false)) << std::hex << doc.link.result;
    EXPECT_EQ(downloads(), 1);
}

class BootDownloadDialog : public BootOperations {
protected:
    std::vector<std::string> History() {
        CProfileStore::Release(); // read the INI file afresh
        return CProfileStore::Instance().ReadHistoryList(HistoryKind::BootDownload);
    }
    std::size_t Downloads() {
        return Box([](sim::CSimBox& box) { return box.RequestCount(kCommandBootDownload); });
    }
};

TEST_F(BootDownloadDialog, DownloadsTheChosenFileAndKeepsItFirstInTheHistory) {
    const std::filesystem::path folder = CopyProgramFolder();
    std::filesystem::copy_file(folder / "KX2BT105.UDP", folder / "KX2BT15.UDP");
    Select(kKx120b);
    doc.device.vddInput = 0;
    EXPECT_TRUE(doc.BootDownloadNamed("KX2BT105.UDP")) << std::hex << doc.link.result;
    EXPECT_EQ(Since().front(), Sent(0x85, "0100DF0000"));
    EXPECT_EQ(Box([](sim::CSimBox& box) { return box.BootVersion(); }), "105");
    // a name without a version is downloaded all the same
    EXPECT_TRUE(doc.BootDownloadNamed("KX2BT15.UDP")) << std::hex << doc.link.result;
    EXPECT_EQ(Since().front(), Sent(0x85, "0100DF0000"));
    EXPECT_TRUE(doc.BootDownloadNamed("KX2BT105.UDP"));
    EXPECT_EQ(History(), (std::vector<std::string>{"KX2BT105.UDP", "KX2BT15.UDP"}));
    EXPECT_EQ(user.log.find(">Boot Download : 0.0 sec.\n *** finished ***\n\n"), 0u) << user.log;
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(BootDownloadDialog, AFileThatCannotBeReadIsShownAndNothingIsSent) {
    Select(kKx120b);
    EXPECT_FALSE(doc.BootDownloadNamed("MISSING1.UDP"));
    EXPECT_EQ(doc.link.result, 0x400000u);
    EXPECT_EQ(Since(), Wire{});
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, " Opening of file is failed.");
    EXPECT_EQ(user.messages[0].caption, "Error:");
    EXPECT_EQ(user.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(user.log, "");
    EXPECT_EQ(History(), std::vector<std::string>{"MISSING1.UDP"});
}

} // namespace
} // namespace qtx::test
