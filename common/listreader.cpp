// The client list through nlohmann/json's SAX interface: the library checks
// every byte of the text, and the handler here builds only what is asked for.
// A list read from its pipe as it comes is parsed while the rest is still
// being written.
#include "listreader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>

using json = nlohmann::json;

namespace {

// The member paths as a tree of names; `whole` marks the end of a path.
struct Names {
    std::vector<std::pair<std::string, Names>> members;
    bool whole = false;
};

// The names below `at` called `name`, or null. A handful each: a look along
// a list is the quickest.
template <typename Tree>
Tree* memberOf(Tree& at, const std::string& name) {
    for (auto& [member, names] : at.members) {
        if (member == name) return &names;
    }
    return nullptr;
}

Names namesOf(const MemberPaths& paths) {
    Names root;
    for (const auto& path : paths) {
        Names* at = &root;
        for (const std::string& name : path) {
            Names* const known = memberOf(*at, name);
            at = known != nullptr ? known : &at->members.emplace_back(name, Names{}).second;
        }
        at->whole = true;
    }
    return root;
}

// Where the next value goes: `into` null skips it; `names` null keeps it whole.
struct Place {
    json* into = nullptr;
    const Names* names = nullptr;
};

// An open container, and where its entries go.
struct Frame {
    Place place;
    bool array = false;
};

class ListBuilder {
  public:
    ListBuilder(json& out, const Names& element) : out_(out), element_(element) {}

    bool null() { return keep(nullptr); }
    bool boolean(bool value) { return keep(value); }
    bool number_integer(json::number_integer_t value) { return keep(value); }
    bool number_unsigned(json::number_unsigned_t value) { return keep(value); }
    bool number_float(json::number_float_t value, const std::string& /*text*/) {
        return keep(value);
    }
    // A copy: the value is the lexer's own buffer, and taking it would make
    // the lexer grow a new one for each long title that follows.
    bool string(std::string& value) { return keep(value); }
    bool binary(json::binary_t& /*value*/) { return false; }  // JSON text has none

    bool start_object(std::size_t /*size*/) { return open(json::object(), false); }
    bool start_array(std::size_t /*size*/) { return open(json::array(), true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        const Place& object = open_.back().place;
        key_ = Place{};
        if (object.into == nullptr) return true;
        if (object.names == nullptr) {
            key_ = Place{&(*object.into)[name], nullptr};
            return true;
        }
        const Names* const member = memberOf(*object.names, name);
        if (member == nullptr) return true;
        key_ = Place{&(*object.into)[name], member->whole ? nullptr : member};
        return true;
    }

    bool parse_error(std::size_t position, const std::string& /*token*/,
                     const json::exception& /*error*/) {
        error_ = position;
        return false;
    }

    std::size_t error() const { return error_; }

  private:
    // Where the value that starts now goes.
    Place next() {
        if (open_.empty()) return Place{&out_, &top_};
        const Frame& frame = open_.back();
        if (!frame.array) return key_;
        if (frame.place.into == nullptr) return Place{};
        // The entries of the top-level array are the elements.
        if (open_.size() == 1) return Place{&frame.place.into->emplace_back(), &element_};
        if (frame.place.names == nullptr) return Place{&frame.place.into->emplace_back(), nullptr};
        return Place{};  // an array on the way to a member stays empty
    }

    template <typename Value>
    bool keep(Value&& value) {
        const Place place = next();
        if (place.into != nullptr) *place.into = std::forward<Value>(value);
        return true;
    }

    bool open(json&& empty, bool array) {
        const Place place = next();
        if (place.into != nullptr) *place.into = std::move(empty);
        open_.push_back(Frame{place, array});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    json& out_;
    const Names& element_;
    const Names top_;  // a top-level object keeps no members
    std::vector<Frame> open_;
    Place key_;
    std::size_t error_ = 0;
};

// The feed's text as nlohmann/json reads an input: one byte after another,
// waiting for more where it runs out. Any two are equal once no more comes.
// It walks a pointer, which more text may move, so that a byte costs no more
// than in a text read whole.
class FeedIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    explicit FeedIterator(OutputFeed& feed)
        : feed_(&feed), at_(feed.text.data()), end_(at_ + feed.text.size()) {}

    reference operator*() const { return *at_; }
    FeedIterator& operator++() {
        ++at_;
        return *this;
    }
    bool operator!=(const FeedIterator& /*end*/) { return at_ != end_ || more(); }
    bool operator==(const FeedIterator& end) { return !(*this != end); }

  private:
    bool more() {
        const std::size_t read = static_cast<std::size_t>(at_ - feed_->text.data());
        if (!feed_->more()) return false;
        at_ = feed_->text.data() + read;
        end_ = feed_->text.data() + feed_->text.size();
        return true;
    }

    OutputFeed* feed_;
    const char* at_;
    const char* end_;
};

// nlohmann/json takes a NUL byte for the end of the text: one anywhere
// makes it no list, wherever the parse stopped.
std::optional<std::size_t> judged(const std::string& text, bool parsed, const ListBuilder& builder,
                                  json& out) {
    const std::size_t nul = text.find('\0');
    if (parsed && nul == std::string::npos) return std::nullopt;
    out = nullptr;
    return nul != std::string::npos ? nul + 1 : std::max<std::size_t>(builder.error(), 1);
}

}  // namespace

std::optional<std::size_t> parseKeepingMembers(const std::string& text, json& out,
                                               const MemberPaths& members) {
    out = nullptr;
    const Names element = namesOf(members);
    ListBuilder builder(out, element);
    const bool parsed = json::sax_parse(text.data(), text.data() + text.size(), &builder);
    return judged(text, parsed, builder, out);
}

std::optional<std::size_t> parseKeepingMembers(OutputFeed& feed, json& out,
                                               const MemberPaths& members) {
    out = nullptr;
    const Names element = namesOf(members);
    ListBuilder builder(out, element);
    const bool parsed = json::sax_parse(FeedIterator(feed), FeedIterator(feed), &builder);
    while (feed.more()) {
    }
    return judged(feed.text, parsed, builder, out);
}

// Workspace ids are unsigned 32-bit from 0.57 on: one beyond the int range
// can be neither of the two workspaces.
std::optional<int> intValue(const json& number) {
    if (number.is_number_unsigned()) {
        const auto value = number.get<json::number_unsigned_t>();
        if (value > static_cast<json::number_unsigned_t>(std::numeric_limits<int>::max())) {
            return std::nullopt;
        }
        return static_cast<int>(value);
    }
    if (!number.is_number_integer()) return std::nullopt;
    const auto value = number.get<json::number_integer_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}
