// The operation catalogue's rows agree with each other and with what reads them.
#include "app/operationcatalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace qtx {
namespace {

// A second row with the same key would never be found: every lookup takes the first.
TEST(OperationCatalogue, CodesCommandsAndScriptWordsNameOneRowEach) {
    std::set<std::uint32_t> codes;
    std::set<int> commands;
    std::set<std::string> words;
    for (const Operation& operation : Operations()) {
        SCOPED_TRACE(operation.code);
        SCOPED_TRACE(operation.command);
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
            std::string upper(operation.script.word);
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_TRUE(words.insert(upper).second) << operation.script.word;
            EXPECT_EQ(FindScriptOperation(upper), &operation);
        }
        EXPECT_EQ(operation.dialog.kind == DialogKind::None, operation.dialog.id == 0);
    }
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
        if (operation.script.word.empty())
            continue;
        SCOPED_TRACE(std::string(operation.script.word));
        for (const FormFields& need : needs) {
            if (need.form == operation.script.form) {
                EXPECT_GE(operation.script.maxArguments, need.fields);
            }
        }
    }
}

} // namespace
} // namespace qtx
