#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvale {
class Script;
}

namespace korvale::cli {

struct Place {
  std::int64_t block = 0;
  std::int64_t point = 0;
  auto operator<=>(const Place&) const = default;
};

// One decision on a path through the story: a button chosen or a roll drawn.
struct Decision {
  bool button;
  std::int64_t value;
};

// Item values; items at 0 are left out (an absent item reads as 0).
using Items = std::map<std::string, std::int64_t>;

// A place where the story cannot go on.
struct Finding {
  enum class Kind {
    noStart,               // no block 0 or no point 0 in it
    pointRunsOut,          // the point's children ran out without buttons, an ending or a jump
    allButtonsHidden,      // every button of the point is hidden by its condition
    buttonWithoutCommand,  // a button line without any command
    buttonLeadsNowhere,    // a chosen button's command does not jump
    endlessLoop,           // jumps go round for ever without offering anything
    jumpToMissingPoint,
    jumpToMissingBlock,
  };
  Finding(Kind kind, Place place) : kind(kind), place(place) {}

  Kind kind;
  Place place;                         // the point where it happens
  std::optional<std::size_t> entry;    // the child of that point: the button or the jump's line
  std::optional<std::int64_t> button;  // its buttonIndex, for buttons
  std::string command;                 // the command that jumps, or the button's command
  Place target;                        // jumps: where to
  std::vector<Place> loop;             // endless loops: the points gone round
  bool reached = true;                 // false: found by reading the script, on no explored path
  Items items;                         // the items of the first state that showed it
  std::vector<Decision> path;          // decisions from the start to it
  std::size_t states = 1;              // how many explored states showed it
};

struct ExploreReport {
  struct Ending {
    Place place;
    bool happy;
    std::size_t entry;
    bool reached;
    std::vector<Decision> path;  // one way there from the start, when reached
  };
  // A button of a reached point that no explored path offered.
  struct HiddenButton {
    Place place;
    std::size_t entry;
    std::int64_t button;
    std::string condition;
  };
  // An item a condition reads that no command anywhere sets.
  struct UnsetItem {
    std::string item;
    Place place;
    std::size_t entry;
  };

  // A state of play where a choice is offered, and one way there.
  struct Choice {
    Place place;
    std::vector<Decision> path;
  };

  std::vector<std::string> blockNames;
  std::vector<std::size_t> pointCounts;  // per block
  std::size_t points = 0;
  std::set<Place> reached;
  std::vector<Place> unreached;
  std::vector<Ending> endings;  // every ending in the script, in script order
  std::vector<Finding> findings;
  std::vector<HiddenButton> neverOffered;
  std::vector<UnsetItem> unsetItems;
  // Choice states with their paths, when asked for (ExploreOptions::choicePaths).
  std::vector<Choice> choices;
  std::size_t choiceStates = 0;  // how many choice states were found
  // Ways through the points of a group (ExploreOptions::throughPoints) to a
  // choice state or an ending, where the first way there does not pass
  // through that group.
  struct Through {
    std::size_t group;
    Place place;  // of the choice or the ending
    bool ending;
    std::vector<Decision> path;
  };
  std::vector<Through> through;  // the first ones found, up to choicePaths
  std::size_t throughFound = 0;  // how many were found, kept or not
  // More than there was room for, or too many to follow: the groups were
  // not all followed to their end, and throughFound is only a lower bound.
  bool throughCut = false;
  std::size_t states = 0;  // distinct states: point entries and choices, with their items
  std::size_t runs = 0;    // pieces of play run between states
  bool boundHit = false;

  bool hasErrors() const { return !findings.empty(); }
};

struct ExploreOptions {
  std::size_t maxStates = 500000;
  // Key states by the exact value of every item any condition reads, instead
  // of only what can still change what happens (slower; to check the latter).
  bool exactItems = false;
  // Threads that play pieces at once; the report is the same for any number.
  std::size_t jobs = 1;
  // Keep the paths of up to this many choice states: first one at each point
  // that offers a choice (the first found, so the shortest), then others in
  // the order found.
  std::size_t choicePaths = 0;
  // Groups of points (the points a changed line stands in, say). For each
  // group, one way through it to each choice state and each ending that can
  // be reached from a state at one of its points, unless the first way
  // there already passes through the group: the states at the group's
  // points come first by their first way, then the shortest way on.
  std::vector<std::vector<Place>> throughPoints;
};

// Plays every choice and every distinct branch of every random command from
// the start, on the real engine, until no new state is left or the bound is
// reached. Each thread plays on a story of its own.
ExploreReport exploreStory(std::string_view scriptText, const ExploreOptions& options = {});

// The script read whole as exploring reads it, for a caller that reads it as
// well and then explores it (a large script is read once): it plays on this
// copy between the caller's readings, which must only read.
std::shared_ptr<Script> readForExploring(std::string_view scriptText);
ExploreReport exploreStory(std::string_view scriptText, std::shared_ptr<Script> script,
                           const ExploreOptions& options);

// `chatfic explore` writing to the given streams; returns the exit status.
int exploreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvale::cli
