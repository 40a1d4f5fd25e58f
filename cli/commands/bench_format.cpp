#include "commands/bench_format.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "device_answer.h"
#include "size.h"

namespace wqx::cli {

namespace {

// Two digits and the terminator fill the buffer exactly, and a byte cannot need more: 10 gives
// "0A".
std::string hex_byte(std::uint8_t value) {
    char text[3] = {};
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Pads to four digits, so 0x5 gives "0005"; the fifth character is the terminator.
std::string hex_word(std::uint16_t value) {
    char text[5] = {};
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// The status of a command the device refused: the bench's controller answers every
// refusal with a check condition.
constexpr std::uint8_t kCheckCondition = 0x02;

std::string_view unit_type_name(sim::UnitType type) { return type == sim::UnitType::CdRom ? "cdrom" : "disk"; }

// The number of headings also sets the size of each table row. A heading added here needs its cell
// at the same place in table_row; a cell missing at the end would still compile and leave the
// column empty.
constexpr std::array<const char*, 6> kColumns{"ID", "MODEL", "CAPACITY", "STATE", "LETTERS", "SERIAL"};

std::array<std::string, kColumns.size()> table_row(const sim::BenchDevice& d) {
    return {std::to_string(d.id),
            std::string(sim::model_name(d.identity.model)),
            format_size(d.identity.capacity_sectors),
            std::string(sim::plug_state_name(d.state)),
            letters_text(d.letters),
            d.identity.serial};
}

}  // namespace

nlohmann::json letters_json(const std::vector<sim::UnitLetter>& letters) {
    auto list = nlohmann::json::array();
    for (const auto& unit : letters) list.push_back(std::string(1, unit.letter));
    return list;
}

// The "-" keeps the LETTERS cell from being blank, so a row without letters still reads as having
// all its columns.
std::string letters_text(const std::vector<sim::UnitLetter>& letters) {
    if (letters.empty()) return "-";
    std::string text;
    for (const auto& unit : letters) text += (text.empty() ? "" : " ") + std::string(1, unit.letter) + ":";
    return text;
}

nlohmann::json device_json(const sim::BenchDevice& device) {
    auto units = nlohmann::json::array();
    for (const auto& unit : device.letters) {
        units.push_back(
            {{"letter", std::string(1, unit.letter)}, {"lun", unit.lun}, {"type", unit_type_name(unit.type)}});
    }
    const auto& id = device.identity;
    return {{"id", device.id},
            {"model", sim::reported_model_name(id.model)},
            {"bench_model", sim::model_name(id.model)},
            {"capacity_sectors", id.capacity_sectors},
            {"plugged", device.state == sim::PlugState::Plugged},
            {"state", sim::plug_state_name(device.state)},
            {"serial", id.serial},
            {"signature", sim::signature_name(id.signature)},
            {"vid", hex_word(id.vid)},
            {"pid", hex_word(id.pid)},
            {"letters", letters_json(device.letters)},
            {"units", units}};
}

std::string device_summary(const sim::BenchDevice& device) {
    return "device " + std::to_string(device.id) + " (" + std::string(sim::model_name(device.identity.model)) + ", " +
           format_size(device.identity.capacity_sectors) + "): " + letters_text(device.letters);
}

std::string device_table(const std::vector<sim::BenchDevice>& devices) {
    std::vector<std::array<std::string, kColumns.size()>> rows;
    rows.push_back({});
    std::copy(kColumns.begin(), kColumns.end(), rows.back().begin());
    for (const auto& device : devices) rows.push_back(table_row(device));

    // The header row is measured together with the devices, so a column is never narrower than its
    // heading.
    std::array<std::size_t, kColumns.size()> width{};
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    }
    std::string table;
    for (const auto& row : rows) {
        if (!table.empty()) table += '\n';
        for (std::size_t c = 0; c < row.size(); ++c) {
            table += row[c];
            // Pads each cell to its column's width plus two blanks. With an ID column of width 2,
            // "ID" is followed by 2 blanks and "1" by 2 - 1 + 2 = 3, so the next column starts at
            // the same place. The last cell gets no padding, which avoids trailing blanks.
            if (c + 1 < row.size()) table.append(width[c] - row[c].size() + 2, ' ');
        }
    }
    return table;
}

nlohmann::json trace_json(const sim::TraceEntry& entry) {
    nlohmann::json doc = entry.to_json();
    if (!entry.note.empty()) return doc;
    // The keys every command uses for a data phase's length and bytes and for a refusal.
    doc["bytes"] = entry.length;
    doc.erase("len");
    if (const auto data = doc.find("data"); data != doc.end()) {
        doc["hex"] = *data;
        doc.erase("data");
    }
    if (entry.good) {
        doc.erase("sense");
    } else {
        doc["sense"] = sense_json(kCheckCondition, entry.sense.key, entry.sense.asc, entry.sense.ascq);
    }
    return doc;
}

// The count is passed on as stored, so a JSON reader has to know that 0 stands for the "always" of
// fault_text.
nlohmann::json fault_json(const sim::Fault& fault) {
    return {{"op", hex_byte(fault.op)},
            {"sub", fault.sub ? nlohmann::json(hex_byte(*fault.sub)) : nlohmann::json(nullptr)},
            {"after", fault.after},
            {"count", fault.count}};
}

std::string fault_text(const sim::Fault& fault) {
    std::string text = hex_byte(fault.op);
    if (fault.sub) text += ":" + hex_byte(*fault.sub);
    if (fault.after != 0) text += " after " + std::to_string(fault.after) + " matches";
    if (fault.count == 0) return text + ", always";
    return text + ", " + std::to_string(fault.count) + (fault.count == 1 ? " time" : " times");
}

}  // namespace wqx::cli
