// Helpers shared by the scanning engine's tests and the table renderer's: a
// temporary log folder that is removed afterwards, log files written byte for
// byte, the page text written through the output channel, and a tally row as
// the tests compare them, read from a table and written into one.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "scan/tally.h"

namespace scan_support {

// One row of a tally table, as the tests compare them.
struct Row {
    std::string key1;
    std::string key2;
    std::uint32_t count;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "(" << row.count << ", \"" << row.key1 << "\", \"" << row.key2 << "\")";
}

// The used rows of the table, and checks that every row after them is empty.
inline std::vector<Row> usedRows(const TallyTable& table) {
    std::vector<Row> rows;
    std::uint32_t i = 0;
    for (; i < table.capacity && tallyKey(table, table.rows[i].key1)[0]; ++i)
        rows.push_back({tallyKey(table, table.rows[i].key1), tallyKey(table, table.rows[i].key2),
                        table.rows[i].count});
    for (; i < table.capacity + kTallySpareRows; ++i) {
        const TallyRecord& row = table.rows[i];
        EXPECT_TRUE(row.key1 == 0 && row.key2 == 0 && row.count == 0) << "row " << i << " not empty";
    }
    return rows;
}

inline void fillTable(TallyTable& table, const std::vector<Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TallyRecord& row = table.rows[i];
        row.key1 = storeTallyKey(&table, rows[i].key1.c_str());
        row.key2 = storeTallyKey(&table, rows[i].key2.c_str());
        row.count = rows[i].count;
    }
}


// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
struct TempFolder {
    std::string path;
    TempFolder() {
        char pattern[] = "/tmp/quorvane-scan-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string full = file(name);
        std::ofstream out(full, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return full;
    }
};

// Collects what the code under test writes to standard output.
struct CapturedOutput {
    int saved;
    std::string path;
    CapturedOutput() {
        char pattern[] = "/tmp/quorvane-out-XXXXXX";
        const int file = mkstemp(pattern);
        path = pattern;
        flushStandardOutput();
        std::fflush(stdout);
        saved = dup(1);
        dup2(file, 1);
        close(file);
    }
    // The text written since the capture began; ends the capture.
    std::string finish() {
        flushStandardOutput();
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, 1);
            close(saved);
            saved = -1;
        }
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        return text;
    }
    ~CapturedOutput() {
        if (saved >= 0) finish();
    }
};

}  // namespace scan_support
