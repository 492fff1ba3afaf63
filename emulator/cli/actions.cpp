/*
 * Turns the text of a script or of --do into a list of actions. parseActions drops a leading UTF-8
 * byte-order mark, split cuts the text into statements of words while keeping each statement's
 * written text and line, and build checks each statement against kSyntax and fills in an Action.
 * The first malformed statement ends parsing with a one-line error naming its place. An unclosed
 * quote is reported only after the statements before it have all been built.
 */
#include "cli/actions.h"

#include "cli/typed_number.h"

#include <charconv>

namespace hostemu::cli {
namespace {

// words have their quotes and escapes removed; text keeps them; line is where the first word
// starts; ordinal counts from 1 among statements that have words.
struct Statement {
  std::vector<std::string> words;
  std::string text;
  size_t line = 0;
  size_t ordinal = 0;
};

// Splits text into statements at newlines and ';', words at blanks. A '#'
// starts a comment up to the end of the line, or with commentEndsAtSemicolon
// (--do, all on one line) up to the next ';'. An unclosed quote is reported
// in error.
std::vector<Statement> split(std::string_view text, bool commentEndsAtSemicolon, std::string &error,
                             size_t &errorLine) {
  std::vector<Statement> statements;
  Statement current;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  size_t line = 1;
  auto endWord = [&] {
    // A word opened by a quote counts even when empty, so "" yields an empty word.
    if (inWord)
      current.words.push_back(std::move(word));
    word.clear();
    inWord = false;
  };
  auto endStatement = [&] {
    endWord();
    if (!current.words.empty()) {
      // Empty statements are dropped without taking an ordinal, so in "a;;b" b is action 2.
      current.ordinal = statements.size() + 1;
      statements.push_back(std::move(current));
    }
    current = Statement();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Updated on every character before the first word, so blank lines and leading blanks do not
    // fix the line.
    if (current.words.empty() && !inWord)
      current.line = line;
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
        word += text[++i];
      } else if (c == '\n') {
        // A newline inside quotes stops the scan with quoted still set, so the open statement is
        // dropped and the error below is reported.
        break;
      } else {
        word += c;
      }
      current.text += c;
      continue;
    }
    if (c == '#') {
      // Stops just before the newline or ';', so that character still ends the statement on the
      // next pass.
      while (i + 1 < text.size() && text[i + 1] != '\n' && !(commentEndsAtSemicolon && text[i + 1] == ';'))
        ++i;
      continue;
    }
    if (c == '\n' || c == ';') {
      endStatement();
      if (c == '\n')
        ++line;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      endWord();
      // Leading blanks add nothing to text; blanks left before ';' or a newline are trimmed below.
      if (!current.text.empty())
        current.text += ' ';
      continue;
    }
    if (c == '"') {
      quoted = true;
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
    current.text += c;
  }
  if (quoted) {
    error = "a quote is not closed";
    // The statements already ended are returned; the unclosed one is not among them.
    errorLine = current.line;
    return statements;
  }
  endStatement();
  for (Statement &s : statements) {
    while (!s.text.empty() && s.text.back() == ' ')
      s.text.pop_back();
  }
  return statements;
}

bool parseId(const std::string &text, int32_t &id) {
  // The word must be a whole decimal int32: "12x" leaves end short of the text, and a value past
  // the int32 range sets an error, so both fail.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  return error == std::errc() && end == text.data() + text.size();
}

struct Syntax {
  const char *name;
  ActionKind kind;
  const char *usage;
};

constexpr Syntax kSyntax[] = {
    {"invoke", ActionKind::invoke, "invoke [COMMAND-ID]"},
    {"set", ActionKind::set, "set ID VALUE"},
    {"press", ActionKind::press, "press ID"},
    {"close", ActionKind::close, "close"},
    {"select", ActionKind::select, "select PATH ..."},
    {"undo", ActionKind::undo, "undo"},
    {"redo", ActionKind::redo, "redo"},
    {"restart", ActionKind::restart, "restart"},
    {"dialog", ActionKind::dialog, "dialog"},
};

// What is wrong with the statement; empty when it is a well-formed action.
std::string build(const Statement &statement, Action &action) {
  const std::string &verb = statement.words[0];
  const Syntax *syntax = nullptr;
  for (const Syntax &s : kSyntax) {
    if (verb == s.name)
      syntax = &s;
  }
  if (syntax == nullptr) {
    return "unknown action \"" + verb + "\"; the actions are invoke, set, press, close, select, undo, redo, " +
           "restart, dialog";
  }
  action.kind = syntax->kind;
  // The number of words after the verb.
  const size_t arguments = statement.words.size() - 1;
  std::string usage = std::string("; write it as: ") + syntax->usage;
  switch (syntax->kind) {
    case ActionKind::invoke:
      // With no argument, id keeps its default of 0.
      if (arguments > 1 || (arguments == 1 && !parseId(statement.words[1], action.id))) {
        return "invoke takes at most one command id" + usage;
      }
      return {};
    case ActionKind::set:
      if (arguments != 2 || !parseId(statement.words[1], action.id))
        return "set takes a gadget id and a value" + usage;
      // The value is only checked as a number here; action.value keeps the word as typed.
      if (TypedNumberRead read = readTypedNumber(statement.words[2]); read.kind != TypedNumber::number) {
        const std::string why = read.kind == TypedNumber::outOfRange
                                    ? "is beyond the range of a number (-1.7976931348623157e308 to "
                                      "1.7976931348623157e308)"
                                    : read.problem;
        return "the value \"" + statement.words[2] + "\": " + why + usage;
      }
      action.value = statement.words[2];
      return {};
    case ActionKind::press:
      if (arguments != 1 || !parseId(statement.words[1], action.id))
        return "press takes one id" + usage;
      return {};
    case ActionKind::select:
      // Zero paths are accepted; an empty path can only come from "".
      action.paths.assign(statement.words.begin() + 1, statement.words.end());
      for (const std::string &path : action.paths) {
        if (path.empty())
          return "an empty path names no object" + usage;
      }
      return {};
    // close, undo, redo, restart and dialog take no arguments.
    default:
      if (arguments != 0)
        return std::string(syntax->name) + " takes no arguments" + usage;
      return {};
  }
}

}  // namespace

ActionList parseActions(std::string_view text, std::string_view source, bool separatedBySemicolons) {
  ActionList list;
  std::string splitError;
  size_t errorLine = 0;
  // A byte-order mark, as some editors put at the start of a UTF-8 file.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // A mark anywhere other than the very start is left in the text.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  std::vector<Statement> statements = split(text, separatedBySemicolons, splitError, errorLine);
  auto place = [&](const Statement &s) {
    // Places read as "script.txt:4" for a file or "--do, action 2" for --do.
    return separatedBySemicolons ? std::string(source) + ", action " + std::to_string(s.ordinal)
                                 : std::string(source) + ":" + std::to_string(s.line);
  };
  for (const Statement &statement : statements) {
    Action action;
    action.text = statement.text;
    action.where = place(statement);
    // The first malformed statement returns at once, with the actions before it kept in
    // list.actions.
    if (std::string problem = build(statement, action); !problem.empty()) {
      list.error = action.where + ": \"" + action.text + "\": " + problem;
      return list;
    }
    list.actions.push_back(std::move(action));
  }
  // Reached only when every statement built, so an unclosed quote is reported after them; --do
  // gets no line number.
  if (!splitError.empty()) {
    list.error = std::string(source) + (separatedBySemicolons ? "" : ":" + std::to_string(errorLine)) + ": " +
                 splitError + "; close it with \"";
  }
  return list;
}

}  // namespace hostemu::cli
