// The cases of a report table: what each report form writes and the failure text it leaves.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>

#include "report/resultreporter.h"

namespace qtx {

struct ReportCase {
    const char* name;
    std::function<void(CResultReporter&)> report;
    const char* text;  // the whole report as the log shows it
    const char* error; // the failure text a message box would show
};

inline void CheckReports(std::initializer_list<ReportCase> cases) {
    for (const ReportCase& c : cases) {
        CResultReporter reporter;
        reporter.error = "left over from an earlier report";
        c.report(reporter);
        EXPECT_EQ(reporter.text, c.text) << c.name;
        EXPECT_EQ(reporter.error, c.error) << c.name;
    }
}

} // namespace qtx
