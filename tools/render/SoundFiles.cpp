/*
 * Reads audio files as interleaved float and writes them from float through libsndfile, choosing
 * container and codec by file extension. An extension maps to a FileType, which settles the sample
 * width it can store; the writer turns both into a libsndfile format, checks it, and then dithers
 * to integers or passes floats through. Reader and writer each own one libsndfile handle, opened
 * by open() and released at the latest by the destructor. open() must succeed before read() or
 * write(), and the writer's close() is what reports errors from finishing the file.
 */
#include "SoundFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>

namespace vuruvidad::render
{
std::string describe (SampleWidth width)
{
    switch (width)
    {
        case SampleWidth::int16:   return "16-bit";
        case SampleWidth::int24:   return "24-bit";
        case SampleWidth::float32: return "32-bit float";
        case SampleWidth::none:    break;
    }
    return "lossy";
}

// Matches exactly, so "32" without the "f" is refused like any other unknown text.
std::optional<SampleWidth> parseBits (const std::string& text)
{
    if (text == "16")  return SampleWidth::int16;
    if (text == "24")  return SampleWidth::int24;
    if (text == "32f") return SampleWidth::float32;
    return std::nullopt;
}

namespace
{
struct Extension
{
    const char* extension;
    FileType type;
};

// Keys are lowercase without a dot, as fileTypeForExtension compares them after lowercasing. A
// nonzero second value is what makes a type lossy. The order here is the order shown by
// supportedExtensions.
const Extension extensions[] {
    { "wav",  { SF_FORMAT_WAV,  0, "WAV" } },
    { "wave", { SF_FORMAT_WAV,  0, "WAV" } },
    { "rf64", { SF_FORMAT_RF64, 0, "RF64" } },
    { "w64",  { SF_FORMAT_W64,  0, "Wave64" } },
    { "flac", { SF_FORMAT_FLAC, 0, "FLAC" } },
    { "aif",  { SF_FORMAT_AIFF, 0, "AIFF" } },
    { "aiff", { SF_FORMAT_AIFF, 0, "AIFF" } },
    { "caf",  { SF_FORMAT_CAF,  0, "CAF" } },
    { "ogg",  { SF_FORMAT_OGG,  SF_FORMAT_VORBIS, "Ogg Vorbis" } },
    { "oga",  { SF_FORMAT_OGG,  SF_FORMAT_VORBIS, "Ogg Vorbis" } },
    { "opus", { SF_FORMAT_OGG,  SF_FORMAT_OPUS, "Opus" } },
    { "mp3",  { SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "MP3" } },
};

int subformatFor (const FileType& type, SampleWidth width)
{
    if (type.isLossy())
        return type.lossyCodec;
    switch (width)
    {
        case SampleWidth::int16:   return SF_FORMAT_PCM_16;
        case SampleWidth::int24:   return SF_FORMAT_PCM_24;
        case SampleWidth::float32: return SF_FORMAT_FLOAT;
        case SampleWidth::none:    break;
    }
    // Zero is no valid subformat, so a PCM container combined with no width fails sf_format_check.
    return 0;
}

// Zero means no quantising: SoundFileWriter::write sends float and lossy output down its float
// path on it.
int bitsOf (SampleWidth width)
{
    return width == SampleWidth::int16 ? 16 : width == SampleWidth::int24 ? 24 : 0;
}

// Picks the narrowest offered width that loses nothing where there is one: 8-bit goes up to
// 16-bit. 32-bit integers and doubles have no equal here and become 32-bit float.
SampleWidth widthOfSubformat (int subformat)
{
    switch (subformat)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
            return SampleWidth::int16;
        case SF_FORMAT_PCM_24:
            return SampleWidth::int24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            return SampleWidth::float32;
        default:
            return SampleWidth::none; // lossy and companded codecs
    }
}
} // namespace

bool FileType::holds (SampleWidth width) const
{
    if (isLossy())
        return width == SampleWidth::none;
    if (width == SampleWidth::none)
        return false;
    // Asks libsndfile with a plain stereo 48 kHz layout, so the answer concerns the width alone;
    // the writer's open checks the real channel count and rate.
    SF_INFO info {};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = majorFormat | subformatFor (*this, width);
    return sf_format_check (&info) != 0;
}

SampleWidth FileType::widthFor (SampleWidth wanted) const
{
    if (isLossy())
        return SampleWidth::none;
    // A lossy source has no width of its own, so it starts from float: MP3 to WAV gives 32-bit
    // float, MP3 to FLAC falls through to 24-bit.
    if (wanted == SampleWidth::none)
        wanted = SampleWidth::float32;
    return holds (wanted) ? wanted : SampleWidth::int24; // FLAC keeps no floats
}

std::optional<FileType> fileTypeForExtension (std::string extension)
{
    if (! extension.empty() && extension[0] == '.')
        extension.erase (0, 1);
    // The parameter is a copy, edited in place: ".WAV" becomes "wav". Taking unsigned char matters
    // because std::tolower is undefined for negative values.
    std::transform (extension.begin(), extension.end(), extension.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    for (const auto& e : extensions)
        if (extension == e.extension)
            return e.type;
    return std::nullopt;
}

std::string supportedExtensions()
{
    std::string list;
    for (const auto& e : extensions)
        list += (list.empty() ? "." : ", .") + std::string (e.extension);
    return list;
}

//==============================================================================
namespace
{
// A cut-short WAV, W64 or AIFF keeps its header's sizes; libsndfile reads what is there and logs
// what the header said: a frame count (AIFF's COMM, a "fact" chunk) or the data chunk's size
// beside the size found ("data : 192000 (should be 95979)").
int64_t promisedFramesFromLog (SNDFILE* file, const SF_INFO& info)
{
    const int codec = info.format & SF_FORMAT_SUBMASK;
    if (codec == SF_FORMAT_VORBIS || codec == SF_FORMAT_OPUS || codec == SF_FORMAT_MPEG_LAYER_III)
        return 0; // the length of a lossy stream is an estimate
    char log[8192] = {};
    sf_command (file, SFC_GET_LOG_INFO, log, sizeof (log));
    std::cmatch found;
    // The larger count wins, so the promise is never below what libsndfile found.
    if (std::regex_search (log, found, std::regex (R"((?:^|\n) *[Ff]rames *: *(\d+))")))
        return std::max<int64_t> (info.frames, std::stoll (found[1].str()));
    std::cmatch align;
    // The first number is the header's size, the bracketed one the size found. With 192000 bytes
    // and a block align of 4 the header promised 48000 frames, while 95979 bytes hold only 23994.
    // The block align must be above zero, as it is the divisor.
    if (std::regex_search (log, found, std::regex (R"((?:^|\n)data *: *(\d+) *\(should be \d+\))"))
        && std::regex_search (log, align, std::regex (R"(Block Align *: *(\d+))")) && std::stoll (align[1].str()) > 0)
        return std::max<int64_t> (info.frames, std::stoll (found[1].str()) / std::stoll (align[1].str()));
    return info.frames;
}
} // namespace

SoundFileReader::~SoundFileReader()
{
    if (file != nullptr)
        sf_close (file);
}

std::optional<std::string> SoundFileReader::open (const std::string& path, const std::string& shownName)
{
    SF_INFO info {};
    file = sf_open (path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        // libsndfile refuses a header without a rate; its log of the attempt says so.
        const std::string reason = sf_strerror (nullptr);
        char log[4096] = {};
        sf_command (nullptr, SFC_GET_LOG_INFO, log, sizeof (log));
        if (std::regex_search (log, std::regex ("Sample Rate *: *0\\b", std::regex::icase)))
            return shownName + " has a sample rate of 0 Hz";
        return shownName + " is not an audio file this tool can read (" + reason + ")";
    }
    if (info.samplerate <= 0)
        return shownName + " has a sample rate of " + std::to_string (info.samplerate) + " Hz";
    // After a successful open the length is therefore at least one frame. A file refused here is
    // still open, and the destructor closes it.
    if (info.frames <= 0)
        return shownName + " contains no audio";
    numChannels = info.channels;
    rate = info.samplerate;
    frames = info.frames;
    storedWidth = widthOfSubformat (info.format & SF_FORMAT_SUBMASK);
    promised = promisedFramesFromLog (file, info);
    return std::nullopt;
}

// Counts are in frames, so the buffer needs room for count times channels() floats.
int64_t SoundFileReader::read (float* interleaved, int64_t count)
{
    return sf_readf_float (file, interleaved, count);
}

//==============================================================================
SoundFileWriter::~SoundFileWriter()
{
    // Covers a writer abandoned before close(); errors at this point go unreported. close() clears
    // the handle, so it is not closed twice.
    if (file != nullptr)
        sf_close (file);
}

std::optional<std::string> SoundFileWriter::open (const std::string& path, const FileType& type, SampleWidth width,
                                                  int channels, int sampleRate, int64_t expectedFrames)
{
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = type.majorFormat | subformatFor (type, width);
    if (! sf_format_check (&info))
        return type.name + " cannot hold " + (type.isLossy() ? std::string() : describe (width) + " ")
             + std::to_string (channels) + "-channel audio at " + std::to_string (sampleRate) + " Hz";
    // A WAV file ends at 4 GiB (about 93 minutes of 96 kHz stereo float); a longer render is
    // written as RF64, WAV's 64-bit form (libsndfile stamps its float files with a PEAK chunk).
    const int64_t bytesPerSample = width == SampleWidth::int16 ? 2 : width == SampleWidth::int24 ? 3 : 4;
    // The limit is 256 MiB below 4 GiB, leaving room for headers: 96 kHz stereo float takes 768000
    // bytes a second and switches after about 87 minutes. With the default expectedFrames of 0 the
    // file stays WAV.
    if (type.majorFormat == SF_FORMAT_WAV && expectedFrames * channels * bytesPerSample > 0xF0000000LL)
        info.format = SF_FORMAT_RF64 | (info.format & SF_FORMAT_SUBMASK);
    file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return sf_strerror (nullptr);
    // Float WAV and AIFF files would carry a PEAK chunk stamped with the time of writing: leave
    // it out, so the same render gives the same bytes.
    sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (type.isLossy())
    {
        // libsndfile's defaults (about 110 kbps Vorbis, 130 kbps MP3) are for speech; a render of
        // music gets about 280 kbps Vorbis, 265 kbps Opus and 190 kbps MP3.
        double compression = type.lossyCodec == SF_FORMAT_OPUS ? 0.5 : 0.1;
        sf_command (file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof (compression));
    }
    numChannels = channels;
    bits = bitsOf (width);
    return std::nullopt;
}

bool SoundFileWriter::write (const float* interleaved, int64_t frames)
{
    if (bits == 0)
        return sf_writef_float (file, interleaved, frames) == frames || failed();

    // TPDF dither of one step peak, then rounding; written left-justified in 32-bit words.
    const double scale = std::ldexp (1.0, bits - 1);
    // For 16 bits, scale is 32768, top 32767 and shift 16.
    const double top = scale - 1.0;
    const int shift = 32 - bits;
    // minstd_rand yields 1 to 2147483646, mapped here to 0 up to just under 1. The difference of
    // two draws is triangular between -1 and 1 step. The fixed seed and state kept across calls
    // make the noise repeatable.
    const auto uniform = [this] { return (double) (ditherNoise() - 1) * (1.0 / 2147483646.0); };
    quantised.resize ((size_t) (frames * numChannels));
    for (size_t i = 0; i < quantised.size(); ++i)
    {
        const double x = interleaved[i];
        // Judged before dither, so a sample of exactly 1.0 is limited to top without being
        // counted.
        if (std::abs (x) > 1.0)
            ++clipped;
        // At 16 bits, 0.5 scales to 16384, plus noise of 0.3 rounds back to 16384, and is stored
        // as 16384 << 16. The clamp keeps 32768 from wrapping to a negative value, and shifting as
        // unsigned keeps negative samples well defined.
        const double q = std::clamp (std::nearbyint (x * scale + uniform() - uniform()), -scale, top);
        quantised[i] = (int32_t) ((uint32_t) (int32_t) q << shift);
    }
    return sf_writef_int (file, quantised.data(), frames) == frames || failed();
}

// Returns false so that callers can write "success || failed()" and record the reason in the same
// expression.
bool SoundFileWriter::failed()
{
    failure = sf_strerror (file);
    return false;
}

bool SoundFileWriter::close()
{
    if (file == nullptr)
        return false;
    sf_write_sync (file);
    // The handle's error has to be read before sf_close frees it. An earlier failure keeps its
    // message; the close error is stored only when none came before.
    const bool clean = sf_error (file) == SF_ERR_NO_ERROR || failed();
    const int closeError = sf_close (file);
    file = nullptr;
    if (closeError != 0 && clean)
        failure = sf_error_number (closeError);
    return clean && closeError == 0;
}
} // namespace vuruvidad::render
