// Tests of the ID-code collation on the four kinds of ID device.
#include "support/operationsfixture.h"

#include "report/results.h"

namespace qtx::test {
namespace {

// The ID code on the four kinds of ID device, each collated where the device asks for it:
// once after the device setting (KX-100, KX-510W), before each basic target command
// (KV-320) or in the table-driven readiness check (KX-400F).
class IdCollation : public DocumentOperations {
protected:
    enum class Where { Setting, Command };

    bool Collate(Where where, const std::string& text) {
        Environment().idCode = text;
        Environment().ApplyToRecord(doc.device);
        if (where == Where::Command)
            return doc.ReadTarget(doc.device.startAddress, doc.device.startAddress + 0xFF, true);
        const bool ok =
            doc.SendSecretCode(doc.device.idCodeAddress, doc.device.idCode,
                               static_cast<std::uint32_t>(doc.device.idCodeFormat), {true, true});
        doc.FlushReport(true);
        return ok;
    }
    bool Collated() {
        return Box([](sim::CSimBox& box) { return box.IdCollated(); });
    }
};

TEST_F(IdCollation, RightWrongAndEmptyIdTextsOnEachKindOfIdDevice) {
    const struct {
        const Sample* sample;
        Where where;
        const char* wrong;
        bool wordFormat; // every refusal reads "not input"
    } devices[] = {
        {&kKx100, Where::Setting, "7654321", false},         // ASCII
        {&kKv320, Where::Command, "ABC124", true},           // word format, idRequired
        {&kKx400f, Where::Command, "11223344556678", false}, // HEX, idCheckCmd
        {&kKx510w, Where::Setting, "A1B2C3D5", false},       // HEX, type 1
    };
    const std::string collationError = "\n ID collation error (01)\n";
    const std::string notInput = "\n ID is not input.\n";
    for (const auto& d : devices) {
        SCOPED_TRACE(d.sample->preset);
        Select(*d.sample);
        const struct {
            std::string text;
            bool ok;
            const std::string* failure;
        } cases[] = {
            {d.sample->idCode, true, nullptr},
            {d.wrong, false, d.wordFormat ? &notInput : &collationError},
            {"", false, &notInput},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            user.log.clear();
            EXPECT_EQ(Collate(d.where, c.text), c.ok) << std::hex << doc.link.result;
            EXPECT_EQ(Collated(), c.ok);
            if (c.failure) {
                EXPECT_NE(user.log.find(*c.failure), std::string::npos) << user.log;
            } else {
                EXPECT_EQ(user.log.find("ID "), std::string::npos) << user.log;
            }
            // the ID text goes to the box and nowhere else
            if (!c.text.empty()) {
                EXPECT_EQ(user.log.find(c.text), std::string::npos) << user.log;
                EXPECT_EQ(theReporter.error.find(c.text), std::string::npos);
                EXPECT_TRUE(user.messages.empty());
            }
        }
    }
}

} // namespace
} // namespace qtx::test
