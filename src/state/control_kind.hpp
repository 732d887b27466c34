/*
 * Seven constants, one for each kind of CONTROL packet (incfg, pdb, pot, fs, led, pot_lock and
 * mref), each giving the three texts a send can end with: the line for a packet dropped because no
 * local interface address is known, the line for a send that reported an error, and the line
 * written after a successful send.
 */
#pragma once
// The log texts of one kind of CONTROL packet; every kind goes through the same send steps.

namespace vlz::state {

// Holds only pointers to string literals, so a kind lives for the whole process and can be passed
// by reference.
struct ControlKind {
  const char* dropped;  // no interface address cached
  const char* failed;   // the send reported an error
  const char* sent;
};

// Each text names its packet kind, so log lines of different kinds can be told apart.
inline constexpr ControlKind kIncfgKind{"TX: CONTROL incfg dropped — no active interface IP cached",
                                        "TX: CONTROL incfg send failed", "TX: CONTROL incfg"};
inline constexpr ControlKind kPdbKind{"TX: CONTROL pdb dropped — no active interface IP cached",
                                      "TX: CONTROL pdb send failed", "TX: CONTROL pdb"};
inline constexpr ControlKind kPotKind{"TX: CONTROL pot dropped — no active interface IP cached",
                                      "TX: CONTROL pot send failed", "TX: CONTROL pot"};
inline constexpr ControlKind kFsKind{"TX: CONTROL fs dropped — no active interface IP cached",
                                     "TX: CONTROL fs send failed", "TX: CONTROL fs"};
inline constexpr ControlKind kLedKind{"TX: CONTROL led dropped — no active interface IP cached",
                                      "TX: CONTROL led send failed", "TX: CONTROL led"};
inline constexpr ControlKind kPotLockKind{"TX: CONTROL pot_lock dropped — no active interface IP cached",
                                          "TX: CONTROL pot_lock send failed", "TX: CONTROL pot_lock"};
inline constexpr ControlKind kMrefKind{"TX: CONTROL mref dropped — no active interface IP cached",
                                       "TX: CONTROL mref send failed", "TX: CONTROL mref"};

}  // namespace vlz::state
