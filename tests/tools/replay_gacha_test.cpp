// vyx-replay on a recording of gacha history pages: the store file, the
// evidence of a page read in part, and one "gacha_event" line per page.
#include <gtest/gtest.h>

#include "engine/base/file_io.h"
#include "support/gacha_test_helpers.h"
#include "replay_fixture_helpers.h"
#include "support/test_support.h"

namespace vyx {
namespace {

using test::Bytes;

// Each record has its own tick, so the ten of a page stay distinct although the first number
// starts over after 6. The same arguments give equal records again, which lets the test rebuild a
// page to compare with.
std::vector<GachaRecord> pool_records(int n, int64_t ticks) {
    std::vector<GachaRecord> records;
    for (int i = 0; i < n; ++i) {
        records.push_back(GachaRecord::monopoly(1 + i % 6, "Coin,5", {"Coin"}, "cardpool_a", ticks + i));
    }
    return records;
}

std::vector<std::string> lines_starting(const std::string& text, std::string_view start) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // Text without a final newline still yields its last line: end becomes the size, at moves
        // one past it and the loop stops. The lines are returned without their newline.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(at, end - at);
        if (line.starts_with(start)) {
            lines.push_back(line);
        }
        at = end + 1;
    }
    return lines;
}

TEST(ReplayGacha, PagesBecomeTheStoreFileAndGachaEventLines) {
    test::TempBaseDir base;
    test::write_fixture_tables(base.path());
    // The pages start 100 ticks apart and hold ten records at most, so no record of one page is a
    // duplicate of another's.
    const auto a = pool_records(10, test::T0);
    const auto b = pool_records(10, test::T0 + 100);
    Bytes part;
    for (const auto& record : pool_records(5, test::T0 + 200)) {
        part = test::concat({part, test::monopoly_record_bytes(record)});
    }
    // The page announces 12 records but carries the bytes of 5. That is the page read in part: its
    // 5 records are stored all the same, and the evidence file is written for it.
    const Bytes partial_page = test::monopoly_page(12, part);
    const std::vector<test::TimedFrame> frames = {
        {0.0, test::server_frame(test::page_payload(a, 0, 3))},
        {1.0, test::server_frame(test::page_payload(b, 0, 5))},
        {2.0, test::server_frame(test::Payload(32 + 40 + partial_page.size() + 4).page(1, 40, partial_page, 1).bytes())},
        // The history opened again much later: nothing new.
        {500.0, test::server_frame(test::page_payload(a, 0, 3))},
    };
    const auto capture = base.path() / "gacha.pcap";
    test::write_bytes(capture, test::savefile(frames));

    // The capture holds server frames only, so the local address is given on the command line
    // instead of being learned from a client frame. It is the address of CLIENT_IP.
    const test::ProcessResult run = test::run_replay_binary(
        {"--local-ip", "192.168.1.10", capture.string()}, {{"VYX_BASE_DIR", base.path().string()}, {"TZ", "UTC"}});
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The whole list is compared, so an extra line fails as well. The total goes 10, 20, 25 and
    // stays at 25 when the first page comes again, since its ten records all count as duplicates.
    EXPECT_EQ(lines_starting(run.out, "gacha_event "),
              (std::vector<std::string>{R"(gacha_event {"added": 10, "duplicates": 0, "total": 10})",
                                        R"(gacha_event {"added": 10, "duplicates": 0, "total": 20})",
                                        R"(gacha_event {"added": 5, "duplicates": 0, "total": 25})",
                                        R"(gacha_event {"added": 0, "duplicates": 10, "total": 25})"}))
        << run.out;
    // The name holds the time of the frame, not of the test run: FIGHT_T0 is 15:06:40 UTC and the
    // partial page comes 2 seconds later, at 15:06:42. TZ is set to UTC above so that the name is
    // the same on every machine.
    const auto evidence = base.path() / "workspace" / "captures" / "gacha_parse_fail_20250615_150642_000000.json";
    EXPECT_EQ(lines_starting(run.out, "[gacha]"),
              std::vector<std::string>{"[gacha] 解析不完整 (5/12)，取證: " + evidence.string()});
    EXPECT_TRUE(std::filesystem::exists(evidence));

    auto stored = json::parse(read_file(base.path() / "gacha_records.json").value_or(""));
    ASSERT_TRUE(stored) << stored.error;
    const json::Array* records = stored.value->find("records")->as_array();
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->size(), 25u);
    // The store keeps the order of arrival: index 0 is the first record of the first page, and
    // index 24 (10 + 10 + 5 - 1) the last one of the partial page.
    EXPECT_EQ((*records)[0], a[0].to_value());
    EXPECT_EQ((*records)[24], pool_records(5, test::T0 + 200)[4].to_value());
}

}  // namespace
}  // namespace vyx
