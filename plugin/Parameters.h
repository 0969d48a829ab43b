#pragma once

// Parameter IDs: keys of the parameter tree, of saved sessions and of every editor binding.
namespace vuruvidad::ids
{
inline constexpr const char* drive = "drive";
inline constexpr const char* low = "low";
inline constexpr const char* mid = "mid";
inline constexpr const char* high = "high";
inline constexpr const char* mode = "mode";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* lowbyp = "lowbyp";
inline constexpr const char* lowmode = "lowmode";
inline constexpr const char* lowsolo = "lowsolo";
inline constexpr const char* midbyp = "midbyp";
inline constexpr const char* midmode = "midmode";
inline constexpr const char* midsolo = "midsolo";
inline constexpr const char* highbyp = "highbyp";
inline constexpr const char* highmode = "highmode";
inline constexpr const char* highsolo = "highsolo";
inline constexpr const char* modelink = "modelink";
inline constexpr const char* match = "match";
inline constexpr const char* mix = "mix";

inline constexpr int numBands = 3;

// Per-band IDs by band index 0 = Low, 1 = Mid, 2 = High.
inline constexpr const char* bandAmount[numBands] = { low, mid, high };
inline constexpr const char* bandOn[numBands] = { lowbyp, midbyp, highbyp };
inline constexpr const char* bandType[numBands] = { lowmode, midmode, highmode };
inline constexpr const char* bandSolo[numBands] = { lowsolo, midsolo, highsolo };

// Host order.
inline constexpr const char* all[] = { drive, low, mid, high, mode, bypass,
                                       lowbyp, lowmode, lowsolo, midbyp, midmode, midsolo,
                                       highbyp, highmode, highsolo, modelink, match, mix };
inline constexpr int numParameters = (int) (sizeof (all) / sizeof (all[0]));
} // namespace vuruvidad::ids
