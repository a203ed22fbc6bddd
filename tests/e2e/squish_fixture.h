#pragma once

// Squish areas laid out byte by byte at the offsets of the format, the way
// another program would write them, and read back the same way: tests check
// what is on disk without going through the area code.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qv::test::sq {

// Base header fields.
inline constexpr std::size_t kBaseSize = 256;
inline constexpr std::size_t kBaseLength = 0;
inline constexpr std::size_t kBaseCount = 4;
inline constexpr std::size_t kBaseHigh = 8;
inline constexpr std::size_t kBaseNextNumber = 20;
inline constexpr std::size_t kBaseName = 24;
inline constexpr std::size_t kBaseFirstFrame = 104;
inline constexpr std::size_t kBaseLastFrame = 108;
inline constexpr std::size_t kBaseFirstFree = 112;
inline constexpr std::size_t kBaseLastFree = 116;
inline constexpr std::size_t kBaseEndOfData = 120;
inline constexpr std::size_t kBaseMaxMsgs = 124;
inline constexpr std::size_t kBaseKeepDays = 128;
inline constexpr std::size_t kBaseHeaderSize = 130;
// Frame header fields (from the frame's offset).
inline constexpr std::size_t kFrameSize = 28;
inline constexpr std::size_t kFrameId = 0;
inline constexpr std::size_t kFrameNext = 4;
inline constexpr std::size_t kFramePrev = 8;
inline constexpr std::size_t kFrameLength = 12;
inline constexpr std::size_t kFrameMsgLength = 16;
inline constexpr std::size_t kFrameControlLength = 20;
inline constexpr std::size_t kFrameType = 24;
inline constexpr std::uint32_t kFrameIdValue = 0xAFAE4453;
// Message header fields (from the end of the frame header).
inline constexpr std::size_t kMsgSize = 238;
inline constexpr std::size_t kMsgAttr = 0;
inline constexpr std::size_t kMsgFrom = 4;
inline constexpr std::size_t kMsgTo = 40;
inline constexpr std::size_t kMsgSubject = 76;
inline constexpr std::size_t kMsgOrig = 148;
inline constexpr std::size_t kMsgDest = 156;
inline constexpr std::size_t kMsgWritten = 164;
inline constexpr std::size_t kMsgArrived = 168;
inline constexpr std::size_t kMsgNumber = 214;
inline constexpr std::size_t kMsgDateText = 218;
inline constexpr std::size_t kEntrySize = 12;

using Address = std::array<std::uint16_t, 4>;  // zone, net, node, point

struct Message {
  std::uint32_t Attr = 0x20000;
  std::string From = "Nobody";
  std::string To = "Nobody";
  std::string Subject = "Nothing";
  Address Orig{2, 5020, 1, 0};
  Address Dest{2, 5020, 2, 0};
  // 24 Dec 2026 10:20:30, date word first.
  std::uint32_t Written = 0x528F5D98;
  std::uint32_t Arrived = 0x528F5D98;
  std::string Control;  // kludge texts each led by 0x01, no NUL
  std::string Body;     // lines ended by CR
  std::uint32_t Number = 0;  // 0: its place in the area, from 1
  std::size_t Slack = 0;     // frame bytes after the message
};

struct Files {
  std::vector<std::uint8_t> Data;
  std::vector<std::uint8_t> Index;
};

// The index hash, as the format defines it.
inline std::uint32_t Hash(const std::string& name) {
  std::uint32_t h = 0;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    h = h * 16 + ((c >= 'A' && c <= 'Z') ? c + 32u : c);
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h | (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

inline void PutText(std::vector<std::uint8_t>& bytes, std::size_t offset, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
}

inline std::string GetText(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
  std::string text;
  for (std::size_t i = offset; i < offset + size && i < bytes.size() && bytes[i] != 0; ++i) {
    text.push_back(static_cast<char>(bytes[i]));
  }
  return text;
}

// An area holding the messages in order, frames one after the other from
// 256, the base header filled as a new area would have it.
inline Files Build(const std::vector<Message>& messages, const std::string& name = "AREA") {
  Files files;
  files.Data.assign(kBaseSize, 0);
  std::vector<std::uint8_t>& d = files.Data;
  std::uint32_t prev = 0;
  std::uint32_t number = 0;
  for (const Message& m : messages) {
    const auto at = static_cast<std::uint32_t>(d.size());
    number = m.Number != 0 ? m.Number : number + 1;
    const std::size_t control = m.Control.size() + 1;
    const std::size_t length = kMsgSize + control + m.Body.size() + 1;
    d.resize(d.size() + kFrameSize + length + m.Slack, 0);
    PutLe32(d, at + kFrameId, kFrameIdValue);
    PutLe32(d, at + kFramePrev, prev);
    PutLe32(d, at + kFrameLength, static_cast<std::uint32_t>(length + m.Slack));
    PutLe32(d, at + kFrameMsgLength, static_cast<std::uint32_t>(length));
    PutLe32(d, at + kFrameControlLength, static_cast<std::uint32_t>(control));
    if (prev != 0) PutLe32(d, prev + kFrameNext, at);
    const std::size_t h = at + kFrameSize;
    PutLe32(d, h + kMsgAttr, m.Attr);
    PutText(d, h + kMsgFrom, m.From);
    PutText(d, h + kMsgTo, m.To);
    PutText(d, h + kMsgSubject, m.Subject);
    for (std::size_t i = 0; i < 4; ++i) {
      PutLe16(d, h + kMsgOrig + 2 * i, m.Orig[i]);
      PutLe16(d, h + kMsgDest + 2 * i, m.Dest[i]);
    }
    PutLe32(d, h + kMsgWritten, m.Written);
    PutLe32(d, h + kMsgArrived, m.Arrived);
    PutLe32(d, h + kMsgNumber, number);
    PutText(d, h + kMsgDateText, "24 Dec 26  10:20:30");
    PutText(d, h + kMsgSize, m.Control);
    PutText(d, h + kMsgSize + control, m.Body);
    if (prev == 0) PutLe32(d, kBaseFirstFrame, at);
    prev = at;
    std::vector<std::uint8_t> entry(kEntrySize, 0);
    PutLe32(entry, 0, at);
    PutLe32(entry, 4, number);
    PutLe32(entry, 8, Hash(m.To));
    files.Index.insert(files.Index.end(), entry.begin(), entry.end());
  }
  PutLe16(d, kBaseLength, kBaseSize);
  PutLe32(d, kBaseCount, static_cast<std::uint32_t>(messages.size()));
  PutLe32(d, kBaseHigh, static_cast<std::uint32_t>(messages.size()));
  PutLe32(d, kBaseNextNumber, number + 1);
  PutText(d, kBaseName, name);
  PutLe32(d, kBaseLastFrame, prev);
  PutLe32(d, kBaseEndOfData, static_cast<std::uint32_t>(d.size()));
  PutLe32(d, kBaseMaxMsgs, 65535);
  PutLe16(d, kBaseKeepDays, 32767);
  PutLe16(d, kBaseHeaderSize, kMsgSize);
  return files;
}

// Writes stem + ".sqd" and stem + ".sqi" (extensions as given).
inline void Write(const std::string& stem, const Files& files, const std::string& data_ext = ".sqd",
                  const std::string& index_ext = ".sqi") {
  WriteBytes(stem + data_ext, files.Data);
  WriteBytes(stem + index_ext, files.Index);
}
inline Files Read(const std::string& stem, const std::string& data_ext = ".sqd",
                  const std::string& index_ext = ".sqi") {
  return Files{ReadBytes(stem + data_ext), ReadBytes(stem + index_ext)};
}

// A message as stored, read through the index entry at position i.
struct Stored {
  std::uint32_t FrameOffset = 0;
  std::uint32_t Number = 0;
  std::uint32_t Hash = 0;
  std::uint16_t Type = 0;
  std::uint32_t Attr = 0;
  std::string From, To, Subject;
  Address Orig{}, Dest{};
  std::uint32_t Written = 0, Arrived = 0, HeaderNumber = 0;
  std::string DateText;
  std::string Control;  // without its NUL
  std::string Body;     // without its NUL
};
// Every message the index lists, decoded from the bytes; a test fails on
// entries that do not lead to a whole message frame.
inline std::vector<Stored> Messages(const Files& files) {
  std::vector<Stored> result;
  const std::vector<std::uint8_t>& d = files.Data;
  for (std::size_t i = 0; i + kEntrySize <= files.Index.size(); i += kEntrySize) {
    Stored s;
    s.FrameOffset = Le32(files.Index, i);
    s.Number = Le32(files.Index, i + 4);
    s.Hash = Le32(files.Index, i + 8);
    const std::size_t at = s.FrameOffset;
    if (at < kBaseSize || at + kFrameSize + kMsgSize > d.size() || Le32(d, at + kFrameId) != kFrameIdValue) {
      ADD_FAILURE() << "index entry " << i / kEntrySize << " leads to no frame";
      break;
    }
    s.Type = Le16(d, at + kFrameType);
    const std::size_t length = Le32(d, at + kFrameMsgLength);
    const std::size_t control = Le32(d, at + kFrameControlLength);
    if (at + kFrameSize + length > d.size() || length < kMsgSize + control + 1 || control < 1) {
      ADD_FAILURE() << "frame at " << at << " has lengths that do not fit";
      break;
    }
    const std::size_t h = at + kFrameSize;
    s.Attr = Le32(d, h + kMsgAttr);
    s.From = GetText(d, h + kMsgFrom, 36);
    s.To = GetText(d, h + kMsgTo, 36);
    s.Subject = GetText(d, h + kMsgSubject, 72);
    for (std::size_t k = 0; k < 4; ++k) {
      s.Orig[k] = Le16(d, h + kMsgOrig + 2 * k);
      s.Dest[k] = Le16(d, h + kMsgDest + 2 * k);
    }
    s.Written = Le32(d, h + kMsgWritten);
    s.Arrived = Le32(d, h + kMsgArrived);
    s.HeaderNumber = Le32(d, h + kMsgNumber);
    s.DateText = GetText(d, h + kMsgDateText, 20);
    s.Control.assign(d.begin() + static_cast<std::ptrdiff_t>(h + kMsgSize),
                     d.begin() + static_cast<std::ptrdiff_t>(h + kMsgSize + control - 1));
    s.Body.assign(d.begin() + static_cast<std::ptrdiff_t>(h + kMsgSize + control),
                  d.begin() + static_cast<std::ptrdiff_t>(h + length - 1));
    result.push_back(s);
  }
  return result;
}

// 0x01 + text.
inline std::string Kludge(const std::string& text) { return "\x01" + text; }

}  // namespace qv::test::sq
