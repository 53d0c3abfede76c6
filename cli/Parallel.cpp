/*
 * Checks that two language versions of a script have the same structure and reports where they
 * first differ. Comparer parses both texts, then walks blocks, points and entries in index order,
 * depth first, and stops at the first mismatch. Each entry is reduced by structure to an ordered
 * list of named fields in an author's words, and the fields are compared one by one. The source
 * maps that turn indices into line numbers are built only when a difference has to be reported.
 * parallelCommand reads both files, runs the comparison, and prints either the first difference or
 * the counts of the first script.
 */
#include "cli/Parallel.h"

#include <iostream>
#include <memory>
#include <utility>

#include "cli/CommandParts.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/SourceMap.h"
#include "cli/TerminalText.h"
#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Resources.h"
#include "engine/Script.h"

namespace korvale::cli {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// What a command does, as an author would say it.
std::string commandWords(const Action* command) {
  // A button with no actions arrives here as null.
  if (!command) return "no command";
  // A command with no type is treated as Type::command, which has no case of its own and so takes
  // the default wording.
  switch (command->type.value_or(Action::Type::command)) {
    case Action::Type::nextBlock:
      return "a jump to a block";
    case Action::Type::nextPoint:
      return "a jump to a point";
    case Action::Type::sequence:
      return "a sequence of commands";
    case Action::Type::random:
      return "a random command";
    case Action::Type::plusItem:
      return "an item raised";
    case Action::Type::minusItem:
      return "an item lowered";
    case Action::Type::equalItem:
      return "an item set";
    case Action::Type::conditionIfElse:
      return "an if-else";
    default:
      return "no command the game runs (the line shows as a message)";
  }
}

std::string phraseWords(const Phrase& phrase) {
  switch (phrase.phraseType) {
    case Phrase::Type::writer:
      return "narration";
    case Phrase::Type::end:
      return "a line of an ending";
    case Phrase::Type::newGameButtons:
      return "the close of an ending";
    default:
      return "a message";
  }
}

// What must match between languages, field by field, in the order compared;
// each value says it in an author's words.
Fields structure(const Action& entry) {
  const std::string place = [&] {
    const auto* phrase = dynamic_cast<const Phrase*>(&entry);
    const auto* command = dynamic_cast<const Command*>(&entry);
    // Entries that are neither a Phrase nor a Command report position 0.
    const auto ordinal = phrase ? phrase->phraseIndex : command ? command->phraseIndex : 0;
    return "saved as position " + std::to_string(ordinal) + " of its point";
  }();
  if (const auto* button = dynamic_cast<const Button*>(&entry)) {
    // Only the first action of a button is compared. The condition is compared after
    // canonicalCondition, but whether a condition exists at all is judged by the raw text.
    const Action* command = button->actions.empty() ? nullptr : button->actions[0].get();
    const std::string condition = canonicalCondition(button->conditionText);
    // The button number is shown one-based, so buttonIndex 0 reads "button 1"; a missing index
    // also reads "button 1".
    return {{"kind", "a button"},
            {"number", "button " + std::to_string(button->buttonIndex.value_or(0) + 1)},
            {"place", place},
            {"condition", button->conditionText.empty() ? std::string("no condition")
                                                        : "condition '" + condition + "'"},
            {"command", "command '" + commandSkeleton(command ? command->text : "") + "' (" +
                            commandWords(command) + ")"}};
  }
  // Phrases yield lists of different lengths: narration adds an alignment field and the close of
  // an ending adds an ending field, so both sides may not have the same fields.
  if (const auto* phrase = dynamic_cast<const Phrase*>(&entry)) {
    Fields fields{{"kind", phraseWords(*phrase)}, {"place", place}};
    if (phrase->phraseType == Phrase::Type::writer) {
      fields.push_back({"alignment", phrase->align == Phrase::Align::right
                                         ? "on the right (::writer right)"
                                         : "on the left (::writer)"});
    }
    if (phrase->phraseType == Phrase::Type::newGameButtons) {
      fields.push_back(
          {"ending", phrase->isHappyEnd ? "a happy ending (::happy_end)" : "a bad ending (::end)"});
    }
    return fields;
  }
  // Anything that is neither a button nor a phrase is described as a command line, with
  // commandWords applied to the entry itself.
  return {
      {"kind", "a command line"},
      {"place", place},
      {"command", "command '" + commandSkeleton(entry.text) + "' (" + commandWords(&entry) + ")"}};
}

// Puts the kind first and every other field in parentheses; for example kind "a button", number
// "button 2" and place "saved as position 1 of its point" give "a button (button 2, saved as
// position 1 of its point)". It relies on fields being non-empty with kind first, which every
// branch of structure provides.
std::string summary(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (name == "kind") continue;
    out += (out.empty() ? "" : ", ") + value;
  }
  return fields.front().second + " (" + out + ")";
}

class Comparer {
 public:
  // Both scripts are parsed here, but the views are also read later when a SourceMap is built, so
  // the caller's texts must outlive the Comparer.
  Comparer(std::string_view textA, std::string_view textB)
      : textA_(textA),
        textB_(textB),
        a_(Script::create(textA, nullptr)),
        b_(Script::create(textB, nullptr)) {}

  StructureComparison run() {
    StructureComparison result;
    // Counts come from the first script only; on success the two scripts share their shape, so one
    // set of counts describes both.
    result.counts = counts(*a_);
    result.difference = compare();
    return result;
  }

 private:
  // Every block and point is deserialized before its actions are read. Buttons are counted among
  // the entries and also on their own.
  static StructureCounts counts(Script& script) {
    StructureCounts c;
    c.blocks = script.actions.size();
    for (const auto& block : script.actions) {
      block->deserializeOnce();
      c.points += block->actions.size();
      for (const auto& point : block->actions) {
        point->deserializeOnce();
        c.entries += point->actions.size();
        for (const auto& child : point->actions)
          c.buttons += dynamic_cast<const Button*>(child.get()) != nullptr;
      }
    }
    return c;
  }

  // A map is built on first use and then kept, so a comparison that finds no difference never
  // builds one.
  const SourceMap& linesA() {
    if (!mapA_) mapA_ = std::make_unique<SourceMap>(textA_, *a_);
    return *mapA_;
  }
  const SourceMap& linesB() {
    if (!mapB_) mapB_ = std::make_unique<SourceMap>(textB_, *b_);
    return *mapB_;
  }

  std::optional<StructureDifference> compare() {
    const std::size_t blocksA = a_->actions.size();
    const std::size_t blocksB = b_->actions.size();
    // Shared blocks are compared first, so a difference inside an early block is reported before
    // an extra or missing block at the end.
    for (std::size_t b = 0; b < std::min(blocksA, blocksB); ++b) {
      if (auto d = compareBlock(b)) return d;
    }
    if (blocksA == blocksB) return std::nullopt;
    // k is the first block index present on only one side. For example, 5 blocks against 3 gives k
    // = 3: the longer side names block 3 at its line, and the shorter side says "no block 3 (the
    // script has 3 blocks)" at its last line.
    const auto k = static_cast<std::int64_t>(std::min(blocksA, blocksB));
    auto extra = [&](Script& s, const SourceMap& lines) {
      return StructureDifference::Side{
          lines.blockLine(k),
          "block " + std::to_string(k) + " '" +
              static_cast<Block&>(*s.actions[static_cast<std::size_t>(k)]).name + "'"};
    };
    auto ends = [&](std::size_t count, const SourceMap& lines) {
      return StructureDifference::Side{lines.lastLine(),
                                       "no block " + std::to_string(k) + " (the script has " +
                                           counted(count, "block", "blocks") + ")"};
    };
    const auto& la = linesA();
    const auto& lb = linesB();
    return StructureDifference{"the script", blocksA > blocksB ? extra(*a_, la) : ends(blocksA, la),
                               blocksB > blocksA ? extra(*b_, lb) : ends(blocksB, lb)};
  }

  std::optional<StructureDifference> compareBlock(std::size_t b) {
    auto& blockA = *a_->actions[b];
    auto& blockB = *b_->actions[b];
    blockA.deserializeOnce();
    blockB.deserializeOnce();
    const std::size_t pointsA = blockA.actions.size();
    const std::size_t pointsB = blockB.actions.size();
    for (std::size_t p = 0; p < std::min(pointsA, pointsB); ++p) {
      if (auto d = comparePoint(b, p)) return d;
    }
    if (pointsA == pointsB) return std::nullopt;
    const auto bi = static_cast<std::int64_t>(b);
    // When the shorter block has no points at all, its side points at the block's own line,
    // because there is no last point to show.
    const auto k = static_cast<std::int64_t>(std::min(pointsA, pointsB));
    auto extra = [&](const SourceMap& lines) {
      return StructureDifference::Side{lines.pointLine(bi, k), "point " + std::to_string(k)};
    };
    auto ends = [&](std::size_t count, const SourceMap& lines) {
      return StructureDifference::Side{
          count ? lines.pointLine(bi, static_cast<std::int64_t>(count) - 1) : lines.blockLine(bi),
          "no point " + std::to_string(k) + " (the block has " + std::to_string(count) +
              " points)"};
    };
    const auto& la = linesA();
    const auto& lb = linesB();
    return StructureDifference{"block " + std::to_string(b),
                               pointsA > pointsB ? extra(la) : ends(pointsA, la),
                               pointsB > pointsA ? extra(lb) : ends(pointsB, lb)};
  }

  std::optional<StructureDifference> comparePoint(std::size_t b, std::size_t p) {
    auto& pointA = *a_->actions[b]->actions[p];
    auto& pointB = *b_->actions[b]->actions[p];
    pointA.deserializeOnce();
    pointB.deserializeOnce();
    const auto bi = static_cast<std::int64_t>(b);
    const auto pi = static_cast<std::int64_t>(p);
    const std::string where = "block " + std::to_string(b) + ", point " + std::to_string(p);
    const std::size_t entriesA = pointA.actions.size();
    const std::size_t entriesB = pointB.actions.size();
    for (std::size_t e = 0; e < std::min(entriesA, entriesB); ++e) {
      const Fields fa = structure(*pointA.actions[e]);
      const Fields fb = structure(*pointB.actions[e]);
      // Fields are walked by position up to the longer list. A field matches only when both sides
      // have it at that position under the same name with the same value.
      for (std::size_t f = 0; f < std::max(fa.size(), fb.size()); ++f) {
        const bool sameField = f < fa.size() && f < fb.size() && fa[f].first == fb[f].first;
        if (sameField && fa[f].second == fb[f].second) continue;
        // When both entries are of the same kind, each side shows just the differing field;
        // otherwise, or when one side lacks that field, each side shows its whole summary. For
        // example, two buttons with different conditions show only the two condition texts, while
        // a button against narration shows both summaries.
        const bool sameKind = fa.front().second == fb.front().second;
        auto side = [&](const Fields& fields, const SourceMap& lines) {
          return StructureDifference::Side{lines.entryLine(bi, pi, e), sameKind && f < fields.size()
                                                                           ? fields[f].second
                                                                           : summary(fields)};
        };
        // The first differing field ends the whole comparison, and each side is located by its own
        // entry line.
        return StructureDifference{where + ", entry " + std::to_string(e), side(fa, linesA()),
                                   side(fb, linesB())};
      }
    }
    if (entriesA == entriesB) return std::nullopt;
    // As with blocks and points, the longer point names its extra entry k with a summary. The
    // shorter one points at its last entry, or at the point's own line when it has none.
    const std::size_t k = std::min(entriesA, entriesB);
    auto extra = [&](Action& point, const SourceMap& lines) {
      return StructureDifference::Side{
          lines.entryLine(bi, pi, k),
          "entry " + std::to_string(k) + ": " + summary(structure(*point.actions[k]))};
    };
    auto ends = [&](std::size_t count, const SourceMap& lines) {
      return StructureDifference::Side{
          count ? lines.entryLine(bi, pi, count - 1) : lines.pointLine(bi, pi),
          "no entry " + std::to_string(k) + " (the point has " + std::to_string(count) +
              " entries)"};
    };
    const auto& la = linesA();
    const auto& lb = linesB();
    return StructureDifference{where, entriesA > entriesB ? extra(pointA, la) : ends(entriesA, la),
                               entriesB > entriesA ? extra(pointB, lb) : ends(entriesB, lb)};
  }

  // These are views into the caller's texts, read again when a SourceMap is built.
  std::string_view textA_;
  std::string_view textB_;
  std::shared_ptr<Script> a_;
  std::shared_ptr<Script> b_;
  std::unique_ptr<SourceMap> mapA_;
  std::unique_ptr<SourceMap> mapB_;
};

}  // namespace

StructureComparison compareStructure(std::string_view textA, std::string_view textB) {
  return Comparer(textA, textB).run();
}

int parallelCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  constexpr const char* kUsage =
      "usage: chatfic parallel FILE_A FILE_B\n"
      "  checks that two language versions of a script have the same blocks, points,\n"
      "  entries, buttons, commands and conditions, and names the first place where\n"
      "  they part; exit 1 when they do\n";
  if (asksForHelp(args)) {
    out << kUsage;
    return 0;
  }
  // Exit statuses: 0 for help or parallel scripts, 1 for an unreadable file or a difference, 2 for
  // the wrong number of arguments.
  if (args.size() != 2) {
    err << kUsage;
    return 2;
  }
  const auto a = readScriptFile(args[0]);
  const auto b = readScriptFile(args[1]);
  // The first unreadable file stops the command, so the second file is not checked when the first
  // fails.
  for (const auto* source : {&a, &b}) {
    if (source->error) {
      err << args[source == &a ? 0 : 1] << ": error: " << *source->error << "\n";
      return 1;
    }
  }
  const auto result = compareStructure(a.text, b.text);
  // Two lines in file:line form are written: the error at the first script's place, then a note at
  // the second script's place.
  if (const auto& d = result.difference) {
    err << args[0] << ":" << d->a.line << ": error: not parallel to " << args[1] << ":" << d->b.line
        << ": " << d->where << ": " << d->a.detail << " here, but " << d->b.detail << " there\n";
    err << args[1] << ":" << d->b.line << ": note: " << d->where << ": " << d->b.detail << "\n";
    return 1;
  }
  const auto& c = result.counts;
  out << args[0] << " and " << args[1] << " are parallel: " << counted(c.blocks, "block", "blocks")
      << ", " << counted(c.points, "point", "points") << ", "
      << counted(c.entries, "entry", "entries") << ", " << counted(c.buttons, "button", "buttons")
      << "\n";
  return 0;
}

int parallel(const std::vector<std::string>& args) {
  return parallelCommand(args, std::cout, std::cerr);
}

}  // namespace korvale::cli
