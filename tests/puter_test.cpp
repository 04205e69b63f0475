/*
 * Checks puter::popup_allowed against a table of addresses and expected verdicts, and checks the
 * table itself against node. A small script applies the same rule with node's URL parser and
 * prints one line per address. The verdicts are matched by position, so both sides must read the
 * same fixture in the same order.
 */
#include "desktop/puter.hpp"

#include "common/json.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

common::Json load_cases() {
    std::ifstream in(std::string(VARNOK_SOURCE_DIR) + "/tests/fixtures/popup_addresses.json");
    std::stringstream text;
    text << in.rdbuf();
    return common::Json::parse(text.str());
}

// The same rule applied to node's WHATWG URL parser, one verdict a line.
std::vector<bool> node_verdicts() {
    std::string script = std::string(VARNOK_BINARY_DIR) + "/popup_oracle.mjs";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before node starts.
    std::ofstream(script) << R"JS(
import { readFileSync } from "node:fs";
const D = "puter.com";
const allowed = (a) => {
  if (a === "about:blank") return true;
  let u;
  try { u = new URL(a); } catch { return false; }
  if (u.protocol !== "https:" || u.username || u.password || !u.hostname) return false;
  const h = u.hostname;
  return h === D || (h.length > D.length && h.endsWith("." + D));
};
for (const [address] of JSON.parse(readFileSync(process.argv[2], "utf8"))) console.log(allowed(address) ? 1 : 0);
)JS";
    std::string cmd = "node " + script + " " + VARNOK_SOURCE_DIR + "/tests/fixtures/popup_addresses.json";
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<bool> out;
    if (!p) return out;
    char line[16];
    while (std::fgets(line, sizeof line, p)) out.push_back(line[0] == '1');
    pclose(p);
    return out;
}

TEST(PopupPolicy, AddressTableAgreesWithTheExpectedVerdictAndWithNode) {
    common::Json cases = load_cases();
    std::vector<bool> oracle = node_verdicts();
    // Without node the list is empty; stopping here keeps the loop from indexing past its end.
    ASSERT_EQ(oracle.size(), cases.size()) << "node did not judge every address";
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string address = cases[i][0];
        bool expected = cases[i][1];
        EXPECT_EQ(oracle[i], expected) << "node disagrees with the table on: " << address;
        EXPECT_EQ(puter::popup_allowed(address), expected) << address;
    }
}

}  // namespace
