// One export call's buffers, all guarded, and the checks made after it: no guard touched, no
// output written on a failure where the export writes it only on success, and whatever the
// case itself asserts about the outputs.
#pragma once

#include <cstddef>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "hostile/guarded.h"

namespace cynor::hostile {

// When an export may write an output.
enum class Written {
    Any,        // on success and on failure (reply buffers, lengths set on some failures)
    OnSuccess,  // only when the result is 0: untouched otherwise
};

// The value an int output holds before the call, so that a write shows.
inline constexpr int kUnwrittenInt = -7777;

class CallCheck {
public:
    // An output buffer of exactly size bytes.
    Guarded& output(std::string name, std::size_t size, Written written) {
        buffers_.push_back({std::move(name), std::make_unique<Guarded>(size), written, true});
        return *buffers_.back().buffer;
    }
    // An input of exactly these bytes.
    Guarded& input(std::string name, const void* bytes, std::size_t size) {
        buffers_.push_back({std::move(name), std::make_unique<Guarded>(size), Written::Any, false});
        buffers_.back().buffer->assign(bytes, size);
        return *buffers_.back().buffer;
    }
    Guarded& input(std::string name, const std::string& text) {
        return input(std::move(name), text.data(), text.size());
    }
    // An int output holding initial before the call.
    int* intOutput(std::string name, Written written, int initial = kUnwrittenInt) {
        Guarded& cell = output(std::move(name), sizeof(int), written);
        std::memcpy(cell.data(), &initial, sizeof initial);
        ints_.push_back({&cell, initial});
        return cell.as<int>();
    }

    // Adds a problem when the condition fails.
    void expect(bool condition, const std::string& what) {
        if (!condition) problems_.push_back(what);
    }

    // The checks every call gets, after the case's own; returns every problem found.
    std::vector<std::string> finish(int result) {
        for (const Entry& entry : buffers_) {
            if (const std::string damage = entry.buffer->damage(); !damage.empty()) {
                problems_.push_back("overrun of " + entry.name + " (" +
                                    std::to_string(entry.buffer->size()) + " bytes): " + damage);
            }
            if (result != 0 && entry.written == Written::OnSuccess && !unchanged(entry)) {
                problems_.push_back(entry.name + " written although the call failed with " +
                                    std::to_string(result));
            }
        }
        return problems_;
    }

private:
    struct Entry {
        std::string name;
        std::unique_ptr<Guarded> buffer;
        Written written;
        bool isOutput;
    };
    struct IntCell {
        Guarded* cell;
        int initial;
    };

    bool unchanged(const Entry& entry) const {
        for (const IntCell& cell : ints_) {
            if (cell.cell == entry.buffer.get()) {
                int now = 0;
                std::memcpy(&now, cell.cell->data(), sizeof now);
                return now == cell.initial;
            }
        }
        return entry.buffer->untouched();
    }

    std::list<Entry> buffers_;
    std::vector<IntCell> ints_;
    std::vector<std::string> problems_;
};

}  // namespace cynor::hostile
