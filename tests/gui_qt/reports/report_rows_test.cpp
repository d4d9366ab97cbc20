// The report manager's rows without its window: which failures of a
// report's summary or payload refuse that report alone (its shape errors)
// and which reach the caller (any other fault).
#include "gui_qt/reports/report_rows.h"

#include "engine/reports/report_rules.h"
#include "gui_qt/reports/report_rows_internal.h"
#include "gui_qt/reports/report_upload.h"
#include "reports_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vyx {
namespace {

using test::report_text;

// A text that does not parse is recorded as a failure, with the text itself, and yields a default
// json::Value, so the test runs on and reports its own mismatches too.
json::Value parse(const std::string& text) {
    json::ParseResult parsed = json::parse(text);
    EXPECT_TRUE(parsed) << parsed.error << "\n" << text;
    return parsed ? *parsed.value : json::Value();
}

// Feeds each malformed report straight to summarise_report and compares the exact reason. Only
// ReportShapeError is caught: any other type escapes the loop and fails the test.
TEST(ReportRows, EveryShapeFaultOfASummaryIsAReportShapeError) {
    // Each report has one fault, so the reason can name only that key. A null counts as present
    // and wrong, not as missing. In the last case the first hit is good (1) and the second a text
    // ("2"), so a check of the first hit alone would miss it.
    const struct {
        const char* report;
        const char* reason;
    } cases[] = {
        {R"([4])", "the report is not a map"},
        {R"({"version": 4, "timestamp": null})", "timestamp is not a text"},
        {R"({"version": 4, "total_f0": "lots"})", "total_f0 is not a number"},
        {R"({"version": 3, "hit_count": [1]})", "hit_count is not a number"},
        {R"({"version": 4, "char_stats": null})", "char_stats is not a map"},
        {R"({"version": 4, "session": "free"})", "session is not a map"},
        {R"({"version": 4, "hits": {}})", "hits is not a list"},
        {R"({"version": 4, "hits": [{"elapsed": 1}, {"elapsed": "2"}]})", "a hit's elapsed is not a number"},
    };
    for (const auto& c : cases) {
        try {
            summarise_report(parse(c.report), "/reports", "a.json");
            ADD_FAILURE() << "no error for " << c.report;
        } catch (const ReportShapeError& error) {
            // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
            // their addresses.
            EXPECT_STREQ(error.what(), c.reason) << c.report;
        }
    }
}

// The folder scan refuses a report for a shape error with its line and
// goes on; any other exception of the summary ends the scan and reaches
// the caller (the window's worker), with no line that blames the report.
TEST(ReportRows, OnlyShapeErrorsRefuseAReportOfTheScan) {
    using Summary = std::optional<ReportEntryPtr> (*)(const json::Value&, const std::string&, const std::string&);
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas below must stay without captures. They throw by
        // name for b.json and hand a.json to the real summarise_report.
        Summary summarise;  // b.json's summary throws
        const char* thrown;  // what() of the exception that ends the scan; nullptr: b.json refused
    } cases[] = {
        {"a shape error",
         [](const json::Value& report, const std::string& folder,
            const std::string& name) -> std::optional<ReportEntryPtr> {
             if (name == "b.json") throw ReportShapeError("char_stats is not a map");
             return summarise_report(report, folder, name);
         },
         nullptr},
        {"no memory",
         [](const json::Value& report, const std::string& folder,
            const std::string& name) -> std::optional<ReportEntryPtr> {
             if (name == "b.json") throw std::bad_alloc();
             return summarise_report(report, folder, name);
         },
         "std::bad_alloc"},
        {"a logic error of ours",
         [](const json::Value& report, const std::string& folder,
            const std::string& name) -> std::optional<ReportEntryPtr> {
             // std::out_of_range here and std::invalid_argument below both derive from
             // std::logic_error, so a scan that caught that base would swallow them and fail these
             // cases.
             if (name == "b.json") throw std::out_of_range("index 3 of 2");
             return summarise_report(report, folder, name);
         },
         "index 3 of 2"},
        {"an invalid argument that is no shape error",
         [](const json::Value& report, const std::string& folder,
            const std::string& name) -> std::optional<ReportEntryPtr> {
             if (name == "b.json") throw std::invalid_argument("bad argument");
             return summarise_report(report, folder, name);
         },
         "bad argument"},
    };
    const test::TempBaseDir base;
    // Both files are well formed, so whatever goes wrong with b.json comes from the replaced
    // summary and not from its text.
    base.write("reports/a.json", report_text("", {"雲霄"}));
    base.write("reports/b.json", report_text("", {"雲霄"}));
    const std::string folder = (base.path() / "reports").string();
    for (const auto& c : cases) {
        // A new capture for each case, so a line printed in an earlier round cannot count in this
        // one.
        test::ConsoleCapture console;
        // scan_report_folder takes only the folder; the summary to use reaches it through this
        // object, which must therefore live until the scan of this round is over.
        const ScopedReportRowSummary summary(c.summarise);
        if (c.thrown == nullptr) {
            const ReportEntryList rows = scan_report_folder(folder);
            // An assertion and not an expectation, because rows[0] is read next and an empty list
            // has none.
            ASSERT_EQ(rows.size(), 1u) << c.what;
            EXPECT_EQ(rows[0]->filename, "a.json") << c.what;
            // The whole output is compared: one line with b.json's name and the error's own text,
            // and none for a.json.
            EXPECT_EQ(console.lines(),
                      std::vector<std::string>{"[REPORT] 戰報解析失敗，跳過: b.json (char_stats is not a map)"})
                << c.what;
            continue;
        }
        try {
            scan_report_folder(folder);
            ADD_FAILURE() << "the scan went on after " << c.what;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), c.thrown) << c.what;
        }
        // The exception must pass through without a refusal line; the report is not to blame when
        // memory runs out.
        EXPECT_TRUE(console.lines().empty()) << c.what;
    }
}

// The batch's reading step over a.json and b.json: a shape error of b's
// payload fails that report alone, with its reason; any other exception
// reaches the caller (the worker, whose batch then holds nothing to upload).
TEST(ReportRows, OnlyShapeErrorsFailAReportOfTheBatchAlone) {
    // The payload override set below captures locals of the loop by reference. The destructor
    // clears it on every way out, also when an ASSERT returns early, so no later test calls a
    // function whose captures are gone.
    struct OverridesReset {
        ~OverridesReset() { report_upload_overrides() = {}; }
    } reset;
    const test::TempBaseDir base;
    ReportEntryList chosen;
    // The order matters: b.json has to be the second report, since the override below picks its
    // victim by counting calls.
    for (const char* name : {"a.json", "b.json"}) {
        base.write(std::string("reports/") + name, report_text("", {"雲霄"}));
        // Only the name and path are filled in; the other members keep their defaults, as this
        // reading step is given just the entries and an identity.
        auto entry = std::make_shared<_ReportEntry>();
        entry->filename = name;
        entry->filepath = (base.path() / "reports" / name).string();
        chosen.push_back(entry);
    }
    const struct {
        const char* what;
        std::function<void()> fail;
        const char* thrown;  // what() of the exception that ends the batch; nullptr: b fails alone
    } cases[] = {
        {"a shape error", [] { throw ReportShapeError("char_stats is not a map"); }, nullptr},
        {"no memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"a logic error of ours", [] { throw std::logic_error("not reached"); }, "not reached"},
        {"an invalid argument that is no shape error", [] { throw std::invalid_argument("bad argument"); },
         "bad argument"},
    };
    for (const auto& c : cases) {
        // Starts at zero for each case; a count carried over would never reach 2 at b.json again.
        int built = 0;
        report_upload_overrides().payload = [&](const json::Value&,
                                                const ReportUploadIdentity&) -> std::optional<json::Value> {
            // Called once for each report in the chosen order: a.json makes the count 1 and gets a
            // payload, b.json makes it 2 and runs the case's throw.
            if (++built == 2) c.fail();
            return json::Value(json::Object{{"ok", true}});
        };
        // Both branches below make the same call; the last argument is a callback that ignores its
        // number.
        const auto read = [&] {
            return read_report_batch(chosen, ReportUploadIdentity{"device-1", {}, {}, {}}, [](int) {});
        };
        if (c.thrown == nullptr) {
            const ReportBatchDelivery delivery = read();
            // The items are optional and are dereferenced from here on, so these two checks stop
            // the test before a missing list or index is read.
            ASSERT_TRUE(delivery.items) << c.what;
            ASSERT_EQ(delivery.items->size(), 2u) << c.what;
            EXPECT_TRUE((*delivery.items)[0].payload.has_value()) << c.what;
            EXPECT_FALSE((*delivery.items)[1].payload.has_value()) << c.what;
            // The failed report keeps its place in the list, with the error's text in place of a
            // payload.
            EXPECT_EQ((*delivery.items)[1].error, "char_stats is not a map") << c.what;
            EXPECT_EQ((*delivery.items)[1].entry->filename, "b.json") << c.what;
            // A report whose payload failed still counts as eligible and is not among the
            // excluded, so 2 and 0 although one payload is missing.
            EXPECT_EQ(delivery.eligible, 2) << c.what;
            EXPECT_EQ(delivery.excluded, 0) << c.what;
            continue;
        }
        try {
            // The result is dropped, as the call must not return; if it does, the next statement
            // records the failure.
            read();
            ADD_FAILURE() << "the batch went on after " << c.what;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), c.thrown) << c.what;
        }
    }
}

}  // namespace
}  // namespace vyx
