#pragma once

#include <bitset>
#include <cstdint>
#include <vector>
#include <map>

#include "util/short_string.h"

namespace qv {

// The numbers of a *.MSG area: message n is the file "n.MSG" of the area
// directory, found ignoring case; new ones are made as "n.msg". Numbers are signed 16-bit, so 1 to 32,767 are in use; file names
// that give other numbers are not messages of the area.
inline constexpr std::int32_t kMaxMsgNumber = 32767;

// Longest message file name made for a number ("32767.msg").
inline constexpr std::size_t kLongestMsgFileName = 9;

// Which message numbers exist in an area directory, the highest of them, and
// the file that holds each. Filled by a scan of the directory; kept up to
// date by the area for numbers it gives out or removes, but blind to files
// that other programs add after the scan.
//
// Entries that name a number but are not messages hold their number all the
// same, so that no new message is ever given it: links, FIFOs, sockets,
// devices and directories for good, and files that cannot be messages yet
// (shorter than a header: a mailer may still be writing one; or too large
// for their size to be read) as incomplete ones, which the area reports so
// that nobody remembers a place past them.
class MsgDirectory {
 public:
  // Forgets every number, then lists area_path + "*.MSG". An entry names a
  // number when the characters of its name before the first "." read as a
  // whole number (optional blanks and sign, decimal digits or "$" and hex
  // digits) from 1 to kMaxMsgNumber and area_path + the name fits in a path.
  // Regular files of at least min_size bytes whose size can be told are
  // messages; the other entries hold their numbers as described above.
  // area_path ends with the directory separator. With leftovers, the same
  // listing also gives the names of the files there that are temporaries of
  // new messages (hidden, named ".qvnew-" and more, in any letter case).
  void Scan(const ShortString<>& area_path, std::int32_t min_size,
            std::vector<ShortString<>>* leftovers = nullptr);
  void Clear();

  [[nodiscard]] bool Contains(std::int32_t number) const;
  // Records a number given to a new message, held by the file FileName(number).
  // Numbers outside 1..kMaxMsgNumber are ignored.
  void Add(std::int32_t number);
  void Remove(std::int32_t number);
  // The number is no message but held by an entry: never given out.
  void Hold(std::int32_t number);
  // The message's file turned out not to be readable whole: it stops being a
  // message and holds its number as an incomplete one.
  void LeaveOut(std::int32_t number);
  // A message or an entry holds the number.
  [[nodiscard]] bool Taken(std::int32_t number) const;
  // The lowest number held by an incomplete entry; 0 for none.
  std::int32_t FirstIncomplete() const { return first_incomplete_; }

  std::int32_t Count() const { return count_; }
  // The highest number seen by the last scan or added since; 0 for none.
  std::int32_t Highest() const { return highest_; }

  // The name, without directory, of the file that holds message number, as
  // the scan found it ("7.MSG", "007.MSG"), so that it is opened with one
  // look-up; PlainFileName for a number added since. When several names give
  // one number, the plain name wins, then one that differs from it only in
  // case, then the first in byte order.
  ShortString<> FileName(std::int32_t number) const;

  // The file name a new message of a number gets: "7.msg".
  static ShortString<> PlainFileName(std::int32_t number);
  // The number a directory entry names, or 0 when it names none.
  static std::int32_t NumberOfFileName(const ShortString<>& name);

 private:
  void Insert(std::int32_t number);
  void SetIncomplete(std::int32_t number, bool on);

  std::bitset<kMaxMsgNumber + 1> present_;
  std::bitset<kMaxMsgNumber + 1> held_;        // entries that are no messages
  std::bitset<kMaxMsgNumber + 1> incomplete_;  // of those, the ones that may become messages
  std::int32_t first_incomplete_ = 0;           // the lowest of them; 0 for none

  std::int32_t count_ = 0;
  std::int32_t highest_ = 0;
  // How far a name is from PlainFileName(number): 0 the same, 1 the same
  // ignoring case, 2 another name of the number.
  static int Distance(const ShortString<>& name, std::int32_t number);
  int StoredDistance(std::int32_t number) const;

  // Messages named exactly "n.MSG", as other tools of the formats' home
  // systems write them: a bit each, not a text, since whole areas are so.
  std::bitset<kMaxMsgNumber + 1> upper_case_;
  // Messages whose file name is spelled otherwise still.
  std::map<std::int32_t, ShortString<>> other_names_;
};

}  // namespace qv
