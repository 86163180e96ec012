/*
 * Checks that generated UUIDs have the version 4 layout in upper case and do not repeat, on one
 * thread or on several at once, and that the validator accepts and refuses the right texts.
 * Generated values are also fed to the validator, in both cases, so the two functions are tested
 * against each other.
 */
#include "Util/UUID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <thread>

namespace vxai {
namespace {

TEST(UUIDTest, GeneratesRandomVersion4UpperCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = GenerateUUID();
        ASSERT_EQ(id.size(), 36u);
        // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at these indexes, the
        // version digit at 14 and the variant digit at 19.
        for (std::size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[at], '-') << id;
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        // The cast is needed because the cctype functions are undefined for negative values, which
        // a plain char can hold.
        EXPECT_TRUE(std::none_of(id.begin(), id.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); }));
        EXPECT_TRUE(ValidateUUID(id)) << id;
        std::string lower = id;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(ValidateUUID(lower)) << lower;
        seen.insert(id);
    }
    // The set drops duplicates, so a full count means that all 2,000 values differ.
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(UUIDTest, GeneratesFromManyThreads) {
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the references the threads capture stay valid. Each
    // thread appends to its own list and no lock is needed.
    std::vector<std::vector<std::string>> ids(4);
    for (auto& list : ids)
        threads.emplace_back([&list] {
            for (int i = 0; i < 200; ++i) list.push_back(GenerateUUID());
        });
    // All threads must have finished before the lists are read, and destroying a thread that is
    // still joinable would end the program.
    for (auto& t : threads) t.join();
    std::set<std::string> all;
    for (const auto& list : ids) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 800u);
}

TEST(UUIDTest, ValidateTable) {
    // Most rows alter one feature of a valid text. Together they accept versions 0, 1, 4 and 5
    // with variants 8, a and b, and refuse surrounding spaces, braces, missing hyphens, a non-hex
    // digit and a wrong length.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"123e4567-e89b-42d3-a456-426614174000", true},
        {"123E4567-E89B-12D3-A456-426614174000", true},   // version 1, upper case
        {"00000000-0000-0000-8000-000000000000", true},   // version 0
        {"123e4567-e89b-52d3-b456-426614174000", true},   // version 5, variant b
        {"123e4567-e89b-62d3-a456-426614174000", false},  // version 6
        {"123e4567-e89b-72d3-a456-426614174000", false},  // version 7
        {"123e4567-e89b-42d3-c456-426614174000", false},  // variant c
        {"123e4567-e89b-42d3-7456-426614174000", false},  // variant 7
        {" 123e4567-e89b-42d3-a456-426614174000", false},
        {"123e4567-e89b-42d3-a456-426614174000 ", false},
        {"123e4567e89b42d3a456426614174000", false},
        {"{123e4567-e89b-42d3-a456-426614174000}", false},
        {"123e4567-e89b-42d3-a456-42661417400g", false},
        {"123e4567-e89b-42d3-a456-4266141740000", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidateUUID(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace vxai
