/*
 * Holds the table that drives the program and finds entries in it by name. The same entry supplies
 * the help texts, the options the parser accepts and the function to run, so a command becomes
 * reachable by being listed here.
 */
#include "app/area/command.h"

namespace qv::area {

const std::vector<Command>& Commands() {
  // Entries are filled by position: Name, Usage, Summary, Help, ValueOptions, FlagOptions, Run. An
  // option must stand in one of the two lists to be accepted, and naming it in the texts does not
  // do that, so the texts and the lists have to be changed together. Usage repeats the command
  // name because the callers print only "usage: qv_area " before it.
  static const std::vector<Command> kCommands = {
      {"list", "list [-u USER] [--json] AREA...", "one line per message of each area",
       "Lists every message of each area in number order: number, date written, from and\n"
       "to with their addresses, subject and attributes. With -u USER, also the lastread\n"
       "number of that user. --json writes one JSON object per message instead.\n"
       "Nothing in the areas is changed.",
       {"-u"}, {"--json"}, RunList},
      {"show", "show AREA NUMBER...", "the header and the whole text of messages",
       "Shows the header fields and the whole text of each numbered message, as the\n"
       "area presents it to the relay; kludge lines begin with \"^A\" for their 0x01\n"
       "byte, other control bytes are shown the same way. Nothing is changed.",
       {}, {}, RunShow},
      {"check", "check [--json] AREA...", "an integrity check of each area, read-only",
       "Checks each area's files byte by byte without changing them and writes one line\n"
       "per finding: the message number where there is one, and what is wrong.\n"
       "*.MSG: files too short to be messages, header fields that do not end, numbers\n"
       "held twice or out of range, leftovers of interrupted copies. Squish: the base\n"
       "header, both frame chains, free frames against live ones, the index against\n"
       "the frames. JAM: the fixed header, every index record against its header and\n"
       "text, subfield lengths, the active-message count, headers no record reaches.\n"
       "Exit 0 when every area is sound, 1 when not. It never repairs.",
       {}, {"--json"}, RunCheck},
      {"post",
       "post AREA --from NAME --to NAME --subject TEXT --orig ADDR --dest ADDR [--attr NAMES]",
       "store a netmail, its text read from standard input",
       "Stores a netmail in the area (created when missing) through the relay's own\n"
       "area code: a new MSGID, INTL, FMPT and TOPT lines, both dates now. The text is\n"
       "read from standard input; its line ends become CR. NAMES are attribute names\n"
       "separated by commas: Pvt Crash Rcvd Sent File Transit Orphan KillSent Local\n"
       "Hold FReq RRReq IsRR Audit FUpd. Names take at most 35 characters, the subject\n"
       "71. Prints the number the message got.",
       {"--from", "--to", "--subject", "--orig", "--dest", "--attr"}, {}, RunPost},
      {"dryrun", "dryrun [--json] CONFIG", "what qv_relay would do with this configuration now",
       "Reads the configuration with the relay's own reader and shows, first, every line\n"
       "it ignored or cut (line number and why) and every destination that would not\n"
       "open or be created; then, for each inbox, every message the next run would\n"
       "look at, in order, with the rule that selects it and what happens (copy, move,\n"
       "kill), or why it stays; and the resume state the run would leave. Decided by\n"
       "the relay's own rules and scan. Writes nothing at all: no log, no area, no\n"
       "lastread or msgid file. Exit 0 when the configuration is usable and nothing\n"
       "was ignored, 1 otherwise.",
       {}, {"--json"}, RunDryRun},
  };
  return kCommands;
}

// Lets a Run function fetch its own entry, for instance to pass it to UsageError. The reference
// points into the static table, so it stays good after the call. Words typed by the user go
// through FindCommand in area_tool.cc, which can answer that there is no such command.
const Command& CommandNamed(std::string_view name) {
  for (const Command& command : Commands()) {
    if (command.Name == name) return command;
  }
  // A name outside the table gets the first entry, "list", and its usage line would be shown, so
  // the name passed in must match the table exactly.
  return Commands().front();
}

}  // namespace qv::area
