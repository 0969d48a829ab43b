#pragma once

// Audio files through libsndfile: the formats people keep audio in (WAV, FLAC, Ogg Vorbis,
// Opus, MP3, AIFF, ...), read as float and written from float, with dither to integer formats.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace vuruvidad::render
{
// How the samples are stored: the choices of --bits, or none (lossy codecs).
enum class SampleWidth { int16, int24, float32, none };

std::string describe (SampleWidth width);            // "16-bit", "24-bit", "32-bit float"
std::optional<SampleWidth> parseBits (const std::string& text); // "16", "24", "32f"

// A container and codec chosen from a file name's extension.
struct FileType
{
    int majorFormat = 0;   // libsndfile SF_FORMAT_* container
    int lossyCodec = 0;    // libsndfile subformat for lossy codecs; 0 for PCM containers
    std::string name;      // "WAV", "FLAC", ...

    bool isLossy() const { return lossyCodec != 0; }
    bool holds (SampleWidth width) const;
    // The width a file gets when none is asked for: the input's if this type can hold it.
    SampleWidth widthFor (SampleWidth wanted) const;
};

std::optional<FileType> fileTypeForExtension (std::string extension); // with or without the dot
std::string supportedExtensions();                                   // for messages

class SoundFileReader
{
public:
    ~SoundFileReader();

    // Opens a file; returns a one-line reason when it cannot be read as audio.
    std::optional<std::string> open (const std::string& path, const std::string& shownName);

    int channels() const { return numChannels; }
    int sampleRate() const { return rate; }
    int64_t lengthInFrames() const { return frames; } // may be an estimate for lossy files
    // The frames the file's header promises: more than lengthInFrames() when the file was cut
    // short (libsndfile then reads what is there); 0 where the length is only an estimate.
    int64_t promisedFrames() const { return promised; }
    SampleWidth width() const { return storedWidth; }  // none where the format has no bit depth

    // Reads up to `count` frames interleaved; returns the number read (0 at the end).
    int64_t read (float* interleaved, int64_t count);

private:
    SNDFILE* file = nullptr;
    int numChannels = 0, rate = 0;
    int64_t frames = 0, promised = 0;
    SampleWidth storedWidth = SampleWidth::none;
};

class SoundFileWriter
{
public:
    ~SoundFileWriter();

    // Creates the file; returns a one-line reason when it cannot. WAV files expected to pass
    // 4 GiB are written as RF64.
    std::optional<std::string> open (const std::string& path, const FileType& type, SampleWidth width,
                                     int channels, int sampleRate, int64_t expectedFrames = 0);

    // Writes interleaved frames: quantised with TPDF dither to integer widths. False on error.
    bool write (const float* interleaved, int64_t frames);

    // Completes the file (header, codec flush). False on error.
    bool close();

    int64_t clippedSamples() const { return clipped; } // integer samples beyond full scale
    const std::string& error() const { return failure; } // why the last write or close failed

private:
    bool failed();

    SNDFILE* file = nullptr;
    std::string failure;
    int numChannels = 0, bits = 0;
    std::vector<int32_t> quantised;
    std::minstd_rand ditherNoise { 0x5eed };
    int64_t clipped = 0;
};
} // namespace vuruvidad::render
