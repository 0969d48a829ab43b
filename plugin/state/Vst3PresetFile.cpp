#include "Vst3PresetFile.h"

#include <cstring>
#include <optional>

namespace vuruvidad::vst3preset
{
namespace
{
constexpr int kClassIdSize = 32;
constexpr int kHeaderSize = 4 + 4 + kClassIdSize + 8; // "VST3", version, class, list offset
} // namespace

juce::MemoryBlock fileFor (const juce::MemoryBlock& componentState)
{
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1); // the format's version; little-endian, as the SDK writes it on every platform we ship
    out.write (kComponentClassId, kClassIdSize);
    const auto listOffset = (juce::int64) kHeaderSize + (juce::int64) componentState.getSize();
    out.writeInt64 (listOffset);
    out.write (componentState.getData(), componentState.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (kHeaderSize);
    out.writeInt64 ((juce::int64) componentState.getSize());
    return out.getMemoryBlock();
}

std::optional<juce::MemoryBlock> componentStateIn (const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto size = (juce::int64) file.getSize();
    if (size < kHeaderSize + 8 || std::memcmp (bytes, "VST3", 4) != 0
        || std::memcmp (bytes + 8, kComponentClassId, kClassIdSize) != 0)
        return std::nullopt;
    const auto listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 8 + kClassIdSize);
    if (listOffset < kHeaderSize || listOffset + 8 > size || std::memcmp (bytes + listOffset, "List", 4) != 0)
        return std::nullopt;
    const auto entries = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);
    for (juce::int64 i = 0; i < entries && listOffset + 8 + (i + 1) * 20 <= size; ++i)
    {
        const auto* entry = bytes + listOffset + 8 + i * 20;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);
        if (std::memcmp (entry, "Comp", 4) == 0 && offset >= 0 && length >= 0 && offset + length <= size)
            return juce::MemoryBlock (bytes + offset, (size_t) length);
    }
    return std::nullopt;
}
} // namespace vuruvidad::vst3preset
