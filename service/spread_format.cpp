#include "service/spread_format.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/writer.hpp"
#include "models/registry.hpp"
#include "service/json_text.hpp"

namespace trajectory {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// What the table calls each quantity, with its unit.
constexpr std::array<const char*, 5> quantity_names{"range (m)", "drift (m)", "apex y (m)", "flight time (s)",
                                                    "impact speed (m/s)"};
constexpr std::array<const char*, 5> statistic_keys{"mean", "sd", "p05", "p50", "p95"};

// A model's figures as numbers, each by its csv name, in the order of the row.
struct figure_cell {
  std::string key;
  double value;
  bool whole = false;
};

std::vector<figure_cell> cells_of(const spread_figures& f, const std::optional<spread_target>& target) {
  std::vector<figure_cell> cells;
  const std::int64_t n = f.quantities[0].count();
  cells.push_back({"samples", static_cast<double>(n), true});
  cells.push_back({"left_out", static_cast<double>(f.left_out), true});
  for (std::size_t j = 0; j < spread_quantities.size(); ++j) {
    const quantity_stats& q = f.quantities[j];
    const double values[] = {q.mean(), q.sd(), n > 0 ? q.percentile(0.05) : nan, n > 0 ? q.percentile(0.5) : nan,
                             n > 0 ? q.percentile(0.95) : nan};
    for (std::size_t s = 0; s < statistic_keys.size(); ++s) {
      cells.push_back({std::string(spread_quantities[j]) + "_" + statistic_keys[s], values[s]});
    }
  }
  const ellipse e = n > 1 ? f.landings.ellipse95() : ellipse{nan, nan, nan};
  cells.push_back({"ellipse_major", e.major});
  cells.push_back({"ellipse_minor", e.minor});
  cells.push_back({"ellipse_angle", e.angle});
  if (target) {
    const proportion_interval hit = n > 0 ? wilson_interval(f.hits, n) : proportion_interval{nan, nan};
    cells.push_back({"hit_fraction", n > 0 ? static_cast<double>(f.hits) / static_cast<double>(n) : nan});
    cells.push_back({"hit_low", hit.low});
    cells.push_back({"hit_high", hit.high});
  }
  return cells;
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::string table_number(double value) { return std::isfinite(value) ? six_digits(value) : "-"; }

// A model's block in the table.
std::string table_block(const spread_figures& f, const std::optional<spread_target>& target) {
  const std::int64_t n = f.quantities[0].count();
  std::string text = std::string(model_name(f.model)) + ": " + std::to_string(n) + (n == 1 ? " sample" : " samples");
  if (f.left_out > 0) text += " (" + std::to_string(f.left_out) + " left out, without an answer)";
  text += "\n";
  if (n == 0) return text;
  text += padded("", 20);
  for (const char* heading : {"mean", "sd", "5%", "50%", "95%"}) text += padded(heading, 13);
  while (text.back() == ' ') text.pop_back();
  text += "\n";
  for (std::size_t j = 0; j < spread_quantities.size(); ++j) {
    const quantity_stats& q = f.quantities[j];
    std::string line = padded(quantity_names[j], 20);
    for (const double v : {q.mean(), q.sd(), q.percentile(0.05), q.percentile(0.5), q.percentile(0.95)}) {
      line += padded(table_number(v), 13);
    }
    while (line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  if (n > 1) {
    const ellipse e = f.landings.ellipse95();
    text += "95% landing ellipse: semi-axes " + table_number(e.major) + " m and " + table_number(e.minor) +
            " m, the long one " + table_number(e.angle) + "° from downrange\n";
  }
  if (target) {
    const proportion_interval hit = wilson_interval(f.hits, n);
    const double share = static_cast<double>(f.hits) / static_cast<double>(n);
    text += "hits: " + table_number(100 * share) + "% land within " + table_number(target->radius) + " m of (" +
            table_number(target->distance) + ", " + table_number(target->side) + ") m; 95% interval " +
            table_number(100 * hit.low) + "% to " + table_number(100 * hit.high) + "%\n";
  }
  return text;
}

}  // namespace

std::string spread_text(output_format format, std::span<const spread_figures> figures,
                        const std::optional<spread_target>& target) {
  std::string text;
  switch (format) {
    case output_format::table:
      for (const spread_figures& f : figures) {
        if (!text.empty()) text += '\n';
        text += table_block(f, target);
      }
      return text;
    case output_format::csv:
      text = "model";
      if (!figures.empty()) {
        for (const figure_cell& c : cells_of(figures.front(), target)) {
          text += ',';
          text += c.key;
        }
      }
      text += "\n";
      for (const spread_figures& f : figures) {
        text += model_name(f.model);
        for (const figure_cell& c : cells_of(f, target)) {
          text += ",";
          if (c.whole) {
            text += std::to_string(static_cast<std::int64_t>(c.value));
          } else if (std::isfinite(c.value)) {
            text += shortest(c.value);
          }
        }
        text += "\n";
      }
      return text;
    case output_format::json:
      text = "[";
      for (const spread_figures& f : figures) {
        text += &f == figures.data() ? "\n" : ",\n";
        json_object_text object(text, json_number_form::shortest);
        object.word("model", model_name(f.model));
        for (const figure_cell& c : cells_of(f, target)) {
          if (c.whole) {
            object.count(c.key, static_cast<std::int64_t>(c.value));
          } else {
            object.number(c.key, c.value);
          }
        }
        object.close();
      }
      return text + "\n]\n";
  }
  return text;
}

std::string left_out_line(const spread_figures& f, std::int64_t samples) {
  if (f.left_out == 0) return "";
  return std::string(model_name(f.model)) + ": " + std::to_string(f.left_out) + " of " + std::to_string(samples) +
         " samples have no answer and are left out of its figures; the first, " + f.first_left_out;
}

std::string spread_title(const spread_question& q) {
  std::string text = std::to_string(q.samples) + (q.samples == 1 ? " sample" : " samples");
  for (std::size_t d = 0; d < q.drawn.size(); ++d) {
    std::string name = q.drawn[d].parameter->key;
    std::ranges::replace(name, '_', ' ');
    text += (d == 0 ? ": " : ", ") + name + " " + shortest(q.drawn[d].mean) + " ± " + shortest(q.drawn[d].sd) +
            q.drawn[d].parameter->unit;
  }
  // What the launch meets and no draw names: the ball, the height and the wind when given.
  const auto drawn = [&](std::string_view key) {
    return std::ranges::any_of(q.drawn, [&](const drawn_number& d) { return d.parameter->key == key; });
  };
  std::string met = q.c.object ? std::string(q.c.object->name) : "";
  const auto add = [&](bool given, const std::string& words) {
    if (given) met += (met.empty() ? "" : ", ") + words;
  };
  add(q.c.height != 0 && !drawn("height"), "from " + shortest(q.c.height) + " m");
  add(q.c.wind != 0 && !drawn("wind"), "wind " + shortest(q.c.wind) + " m/s");
  add(q.c.crosswind != 0 && !drawn("crosswind"), "crosswind " + shortest(q.c.crosswind) + " m/s");
  if (!met.empty()) text += "; " + met;
  return text;
}

std::string spread_list_header(const listing_style& style, const spread_question& q) {
  std::vector<const char*> keys;
  for (const drawn_number& d : q.drawn) {
    if (d.index >= 4) keys.push_back(d.parameter->key);
  }
  const std::string header = summary_header(spread_list_style(style, q));
  switch (style.format) {
    case output_format::csv: {
      std::string line = "sample";
      for (const char* key : keys) {
        line += ',';
        line += key;
      }
      line += ',';
      return line + header;
    }
    case output_format::json: return header;
    case output_format::table: break;
  }
  std::string names = padded("sample", 9), units = padded("", 9);
  for (const char* key : keys) {
    names += padded(key, 13);
    units += padded("", 13);
  }
  const std::size_t end = header.find('\n');
  return names + header.substr(0, end + 1) + units + header.substr(end + 1);
}

}  // namespace trajectory
