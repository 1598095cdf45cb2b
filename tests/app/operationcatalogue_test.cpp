// The operation catalogue's rows agree with each other and with what reads them.
#include "app/operationcatalogue.h"

#include <gtest/gtest.h>

#include "devinfo/mcuinfo.h"

#include <cctype>
#include <set>
#include <string>

namespace qtx {
namespace {

// A second row with the same key would never be found: every lookup takes the first.
TEST(OperationCatalogue, CodesCommandsAndScriptWordsNameOneRowEach) {
    // Inserting a key that is already present returns false, which is how a duplicate shows up in
    // the checks below.
    std::set<std::uint32_t> codes;
    std::set<int> commands;
    std::set<std::string> words;
    // The rows are taken by reference because the lookups are compared by address: each must
    // return this very row, not an equal one.
    for (const Operation& operation : Operations()) {
        SCOPED_TRACE(operation.code);
        SCOPED_TRACE(operation.command);
        // Zero stands for no code or no command. A row may lack one of them but not both.
        EXPECT_TRUE(operation.code != 0 || operation.command != 0) << "a row nothing reaches";
        if (operation.code != 0) {
            EXPECT_TRUE(codes.insert(operation.code).second);
            EXPECT_EQ(FindOperation(operation.code), &operation);
        }
        if (operation.command != 0) {
            EXPECT_TRUE(commands.insert(operation.command).second);
            EXPECT_EQ(FindMenuOperation(operation.command), &operation);
            EXPECT_NE(operation.enabled, nullptr) << "a menu command without its rule";
        }
        if (!operation.script.word.empty()) {
            // Script words are looked up in upper case, so two words that differ only in case
            // would collide and count as duplicates here.
            std::string upper(operation.script.word);
            // The character goes through unsigned char because toupper is undefined for other
            // negative values.
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_TRUE(words.insert(upper).second) << operation.script.word;
            EXPECT_EQ(FindScriptOperation(upper), &operation);
        }
        // A dialog kind and a dialog id come together or not at all.
        EXPECT_EQ(operation.dialog.kind == DialogKind::None, operation.dialog.id == 0);
    }
    // Many rows may carry an empty key, so a search for one must find nothing rather than the
    // first such row.
    EXPECT_EQ(FindOperation(0), nullptr);
    EXPECT_EQ(FindMenuOperation(0), nullptr);
    EXPECT_EQ(FindScriptOperation(""), nullptr);
}

// A form reads its fields from a line cut to the row's argument count: it may read no field
// beyond it.
TEST(OperationCatalogue, EachArgumentFormHasTheFieldsItReads) {
    struct FormFields {
        ArgumentForm form;
        std::size_t fields;
    };
    // The number of fields each form reads. A new argument form needs an entry here, because a
    // form missing from this table passes the loop below unchecked.
    constexpr FormFields needs[] = {
        {ArgumentForm::None, 0},          {ArgumentForm::Range, 2},
        {ArgumentForm::RangeAndValue, 3}, {ArgumentForm::CellData, 2},
        {ArgumentForm::Address, 1},       {ArgumentForm::AddressAndData, 2},
        {ArgumentForm::Counter, 3},       {ArgumentForm::FileName, 1},
        {ArgumentForm::Text, 1},          {ArgumentForm::FileAndOffset, 2},
        {ArgumentForm::Upload, 5},        {ArgumentForm::BlockAttribute, 2},
        {ArgumentForm::LineSettings, 5},
    };
    for (const Operation& operation : Operations()) {
        // A row without a script word is not typed in a script, so its argument count is of no
        // interest.
        if (operation.script.word.empty())
            continue;
        SCOPED_TRACE(std::string(operation.script.word));
        for (const FormFields& need : needs) {
            if (need.form == operation.script.form) {
                // A row may allow more arguments than its form reads, but not fewer: with a count
                // of 2, RangeAndValue would reach for a third field that had been cut off.
                EXPECT_GE(operation.script.maxArguments, need.fields);
            }
        }
    }
}

// The script window's insert forms and when their commands are enabled, as they stood in the
// command-form table and the script window's rules before they moved into the rows.
TEST(OperationCatalogue, InsertFormsKeepTheirTextsKeysAndAvailability) {
    // The device command a form depends on. Each value apart from Nothing matches one field that
    // grant sets in the record.
    enum class Needs { Nothing, Erase, BlockSet, BootRead, BootDownload, Exchange };
    struct Case {
        int command;
        std::uint32_t code;
        bool blocks; // the device's blocks can be set
        std::string_view text;
        std::string_view argumentTemplate;
        Needs needs;
    };
    constexpr std::string_view range = "[Start Address], [End Address] ";
    // Erase appears twice under one menu command, because devices whose blocks can be set take a
    // block address and the others take no argument. STATUS has command 0 and is reached by its
    // code alone.
    const Case cases[] = {
        {32807, 48, false, "I, ", "[Environment setting file name] ", Needs::Nothing},
        {32808, 49, false, "T, ", "[Baudrate], [Byte size], [Parity], [Stop bits], [Default] ",
         Needs::Nothing},
        {32858, 0x100013, false, "E ", "", Needs::Erase},
        {32858, 0x110013, true, "E, ", "[Block Start Address]", Needs::Erase},
        {32810, 16, false, "B, ", range, Needs::Nothing},
        {32811, 17, false, "R, ", range, Needs::Nothing},
        {32812, 20, false, "P, ", range, Needs::Nothing},
        {32813, 18, false, "V, ", range, Needs::Nothing},
        {32850, 21, false, "K, ", "[Block Start Address], [Attribute(R/W)] ", Needs::BlockSet},
        {32851, 135, false, "Y, ", range, Needs::BootRead},
        {32856, 133, false, "N, ", "[File Name] ", Needs::BootDownload},
        {32814, 256, false, "1, ", range, Needs::Nothing},
        {32815, 257, false, "2, ", range, Needs::Nothing},
        {32816, 258, false, "3, ", range, Needs::Nothing},
        {32868, 259, false, "4, ", range, Needs::Erase},
        {32869, 260, false, "5, ", range, Needs::Erase},
        {32870, 261, false, "6, ", range, Needs::Erase},
        {32817, 32, false, "C, ", range, Needs::Nothing},
        {32818, 33, false, "F, ", "[Start Address], [End Address], [Data] ", Needs::Nothing},
        {32819, 35, false, "M, ", "[Start Address], [End Address], [Destination Address] ",
         Needs::Nothing},
        {32820, 34, false, "S, ", "[Address / + / - ], [Data] ", Needs::Nothing},
        {32821, 36, false, "D, ", range, Needs::Nothing},
        {32822, 39, false, "O ", "", Needs::Nothing},
        {32852, 37, false, "X, ", range, Needs::Exchange},
        {32823, 144, false, "L, ", "[File Name (*.hex, *.s)], [HEX Offset] ", Needs::Nothing},
        {32824, 146, false, "H, ",
         "[File Name], [HEX Type], [Start Address], [End Address], [HEX Offset] ", Needs::Nothing},
        {32825, 131, false, "A ", "", Needs::Nothing},
        {32826, 272, false, "Q ", "", Needs::Nothing},
        {32863, 768, false, "LOGON, ", "[File Name] ", Needs::Nothing},
        {32862, 769, false, "LOGOFF ", "", Needs::Nothing},
        {32864, 1025, false, "PAUSE", "", Needs::Nothing},
        {0, 137, false, "STATUS ", "", Needs::Nothing},
    };
    // Switches on just the one command named, so that a change in availability can be traced to
    // it.
    const auto grant = [](CMcuInfo& record, Needs needs) {
        switch (needs) {
        case Needs::Nothing:
            break;
        case Needs::Erase:
            record.eraseCmd = true;
            break;
        case Needs::BlockSet:
            record.blockSetCmd = true;
            break;
        case Needs::BootRead:
            record.bootReadCmd = 1;
            break;
        case Needs::BootDownload:
            record.bootDownloadCmd = 1;
            break;
        case Needs::Exchange:
            record.exchangeCmd = 1;
            break;
        }
    };
    // The assertion guards the dereferences below it. Inside a lambda it leaves only the lambda,
    // so the loop goes on with the next case after a failure.
    const auto same = [](const std::optional<CommandForm>& form, const Case& c) {
        ASSERT_TRUE(form);
        EXPECT_EQ(form->commandId, c.command);
        EXPECT_EQ(form->code, c.code);
        EXPECT_EQ(form->command, c.text);
        EXPECT_EQ(form->argumentTemplate, c.argumentTemplate);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMcuInfo lacking; // every command the forms ask about missing, but the blocks
        // The block flag decides which Erase form the device gets, so it must be set from the case
        // before any form is looked up.
        lacking.blockSetCmd = c.blocks;
        // Lookup by code works for every case, including STATUS, so it comes before the search by
        // menu command.
        same(FindCommandForm(c.code, lacking), c);
        CMcuInfo having = lacking;
        grant(having, c.needs);
        const Operation* operation = FindFormOperation(c.command);
        if (c.command == 0) {
            EXPECT_EQ(operation, nullptr) << "no command reaches it";
            continue;
        }
        ASSERT_NE(operation, nullptr);
        same(FormOn(*operation, lacking), c);
        // On the lacking device a form is available only if it needs nothing. Boot read, for
        // example, is refused here and accepted on the next line, once bootReadCmd is set.
        EXPECT_EQ(FormAvailable(*operation, lacking), c.needs == Needs::Nothing);
        EXPECT_TRUE(FormAvailable(*operation, having));
        // Every other command a form may need changes nothing.
        for (const Needs other : {Needs::Erase, Needs::BlockSet, Needs::BootRead,
                                  Needs::BootDownload, Needs::Exchange}) {
            // The case's own command is skipped because granting it does change the result.
            // BlockSet is skipped for every case, so this loop checks nothing about its effect.
            if (other == c.needs || other == Needs::BlockSet)
                continue;
            CMcuInfo record = lacking;
            grant(record, other);
            // For example, granting Erase leaves Boot read unavailable and Blank available.
            EXPECT_EQ(FormAvailable(*operation, record), c.needs == Needs::Nothing);
        }
    }
    // Either Erase key gives the device's Erase form; no other row has a form.
    CMcuInfo blocks;
    blocks.blockSetCmd = true;
    // The keys are crossed on purpose: the code of the plain form is asked for on a device with
    // blocks, and the other way round. The device decides the form, not the key.
    EXPECT_EQ(FindCommandForm(0x100013, blocks)->command, "E, ");
    EXPECT_EQ(FindCommandForm(0x110013, CMcuInfo{})->command, "E ");
    // 19 is 0x13, the low part that both Erase keys share; on its own it gives no form.
    EXPECT_FALSE(FindCommandForm(19, CMcuInfo{}));
    std::size_t forms = 0;
    for (const Operation& operation : Operations())
        forms += FormOn(operation, CMcuInfo{}).has_value();
    // There are 32 cases, so 31 rows must have a form. A row that gains a form without a case in
    // the table above makes this count fail.
    EXPECT_EQ(forms, std::size(cases) - 1); // Erase's two forms are one row's
}

} // namespace
} // namespace qtx
