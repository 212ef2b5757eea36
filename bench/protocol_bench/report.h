// The benchmark's one table and its JSON twin. Every part adds rows; each row holds the
// library's figure, the floor's, their ratio and the goal, as text for the table and as numbers
// for the JSON document.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cynor::bench {

struct Row {
    std::string section;  // the part of the table: transactions, jobs, concurrency, ...
    std::string name;     // what was run
    std::string measure;  // what the figures are
    std::string library;  // the library's figure, as printed
    std::string floor;    // the floor's figure, as printed ("-" when none)
    std::optional<double> ratio;
    std::string goal;  // as printed, empty when the row has no goal
    std::optional<bool> met;
    // The figures as numbers, for the JSON document.
    std::vector<std::pair<std::string, double>> values;
};

class Report {
public:
    void add(Row row) { rows_.push_back(std::move(row)); }
    void setRepetitions(std::string text) { repetitions_ = std::move(text); }
    void note(std::string line) { notes_.push_back(std::move(line)); }
    const std::vector<Row>& rows() const { return rows_; }

    // The table on stdout: a heading with the machine and the date, then every row.
    void print() const;
    // The same figures as one JSON document; false when the file cannot be written.
    bool writeJson(const std::string& path) const;

private:
    std::vector<Row> rows_;
    std::vector<std::string> notes_;
    std::string repetitions_;
};

// Ratio to goal: met when at most the limit.
inline std::optional<bool> within(double ratio, double limit) { return ratio <= limit; }

std::string fixed(double value, int decimals);

}  // namespace cynor::bench
