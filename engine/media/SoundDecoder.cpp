#include "engine/media/SoundDecoder.h"

#include <samplerate.h>
// The encoder's header has no C++ linkage block.
extern "C" {
#include <shine/layer3.h>
}
#include <ogg/ogg.h>
#include <sndfile.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

#include "engine/core/ProcessEnd.h"
#include "engine/media/Asset.h"

namespace PL {

namespace {

// Linear interpolation keeps a tone's pitch and its level within 1% up to a
// few kHz, at a fraction of the sinc converters' cost: 32 voices must mix in
// a few percent of one core.
constexpr int kConverter = SRC_LINEAR;

using MemoryFile = SoundDecoder::MemoryFile;

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    MemoryFile* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
    sf_count_t pos = base + offset;
    if (pos < 0) pos = 0;
    if (pos > f->size) pos = f->size;
    f->pos = pos;
    return pos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    MemoryFile* f = static_cast<MemoryFile*>(user);
    const sf_count_t left = f->size - f->pos;
    const sf_count_t n = count < left ? count : left;
    if (n <= 0) return 0;
    std::memcpy(ptr, f->data + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return n;
}

sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

SF_VIRTUAL_IO g_memoryIo = {MemLength, MemSeek, MemRead, MemWrite, MemTell};

// The sound-file library keeps the Vorbis decoder's set-up when the headers
// of an Ogg Vorbis stream fail it (its close step is not installed yet), so a
// damaged file would leak on every open. The same checks run here first, on
// state freed on every path: the first page holds the one start-of-stream
// packet, and the three headers that follow in the same stream are accepted.
class VorbisHeaderCheck {
public:
    VorbisHeaderCheck(const uint8_t* data, uint64_t size) : m_data(data), m_size(size) {
        ogg_sync_init(&m_sync);
        vorbis_info_init(&m_info);
        vorbis_comment_init(&m_comment);
    }
    ~VorbisHeaderCheck() {
        if (m_streamStarted) ogg_stream_clear(&m_stream);
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
        ogg_sync_clear(&m_sync);
    }
    VorbisHeaderCheck(const VorbisHeaderCheck&) = delete;
    VorbisHeaderCheck& operator=(const VorbisHeaderCheck&) = delete;

    // Empty when the stream is not Ogg Vorbis or its headers are sound.
    std::string Problem() {
        if (m_size < 4 || std::memcmp(m_data, "OggS", 4) != 0) return {};
        ogg_page page;
        if (NextPage(page) <= 0) return {};
        ogg_stream_init(&m_stream, ogg_page_serialno(&page));
        m_streamStarted = true;
        ogg_packet packet;
        if (ogg_stream_pagein(&m_stream, &page) < 0 || ogg_stream_packetout(&m_stream, &packet) != 1) return {};
        if (packet.bytes < 7 || std::memcmp(packet.packet, "\x01vorbis", 7) != 0) return {}; // another codec
        if (!packet.b_o_s) return "its first Vorbis packet does not start the stream";
        if (ogg_stream_packetpeek(&m_stream, nullptr) != 0) return "its first Ogg page holds more than one packet";
        if (vorbis_synthesis_headerin(&m_info, &m_comment, &packet) < 0) return "its Vorbis identification header is damaged";
        for (int read = 0; read < 2;) {
            const int got = ogg_stream_packetout(&m_stream, &packet);
            if (got == 0) {
                const int more = NextPage(page);
                if (more <= 0) return "it ends before its Vorbis headers do";
                if (ogg_stream_pagein(&m_stream, &page) < 0) return "its Vorbis headers are interleaved with another stream";
                continue;
            }
            if (got < 0) return "its Vorbis headers have a gap";
            if (vorbis_synthesis_headerin(&m_info, &m_comment, &packet) < 0) return "its Vorbis headers are damaged";
            ++read;
        }
        return {};
    }

private:
    // 1 with a page, 0 at the end of the bytes.
    int NextPage(ogg_page& page) {
        for (;;) {
            const int got = ogg_sync_pageout(&m_sync, &page);
            if (got == 1) return 1;
            if (got < 0) continue; // bytes skipped to the next page
            if (m_fed >= m_size) return 0;
            const uint64_t chunk = std::min<uint64_t>(m_size - m_fed, 64 * 1024);
            char* buffer = ogg_sync_buffer(&m_sync, static_cast<long>(chunk));
            if (!buffer) return 0;
            std::memcpy(buffer, m_data + m_fed, static_cast<size_t>(chunk));
            ogg_sync_wrote(&m_sync, static_cast<long>(chunk));
            m_fed += chunk;
        }
    }

    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_fed = 0;
    ogg_sync_state m_sync;
    ogg_stream_state m_stream;
    bool m_streamStarted = false;
    vorbis_info m_info;
    vorbis_comment m_comment;
};

} // namespace

bool SoundDecoder::Open(SharedBytes bytes, uint32_t size) {
    Close();
    if (!bytes || size == 0) {
        m_error = "there is no sound data";
        return false;
    }
    const std::string damaged = VorbisHeaderCheck(bytes.get(), size).Problem();
    if (!damaged.empty()) {
        m_error = "the sound cannot be read: " + damaged;
        return false;
    }
    m_bytes = std::move(bytes);
    m_memory = MemoryFile{m_bytes.get(), static_cast<int64_t>(size), 0};
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    m_file = sf_open_virtual(&g_memoryIo, SFM_READ, &info, &m_memory);
    if (!m_file || info.channels < 1 || info.samplerate < 1) {
        const std::string why = m_file ? "the sound has no channels or no sample rate" : sf_strerror(nullptr);
        Close();
        m_error = why;
        return false;
    }
    if (info.samplerate < kMinSourceRate || info.samplerate > kMaxSourceRate) {
        Close();
        m_error = "its sample rate of " + std::to_string(info.samplerate) + " Hz is outside the " +
                  std::to_string(kMinSourceRate) + " to " + std::to_string(kMaxSourceRate) + " Hz that can be played";
        return false;
    }
    m_sourceRate = info.samplerate;
    m_sourceChannels = info.channels;
    m_source.assign(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(m_sourceChannels), 0.0f);
    if (m_sourceRate != kRate) {
        int error = 0;
        m_resampler = src_new(kConverter, kChannels, &error);
        if (!m_resampler) {
            Close();
            m_error = "the resampler cannot be made";
            return false;
        }
        m_ratio = static_cast<double>(kRate) / static_cast<double>(m_sourceRate);
        m_pending.assign(static_cast<size_t>(kChunkFrames) * kChannels, 0.0f);
    }
    return true;
}

void SoundDecoder::Close() {
    if (m_file) sf_close(m_file);
    m_file = nullptr;
    if (m_resampler) src_delete(m_resampler);
    m_resampler = nullptr;
    m_bytes.reset();
    m_memory = MemoryFile{nullptr, 0, 0};
    m_sourceRate = 0;
    m_sourceChannels = 0;
    m_ratio = 1.0;
    m_source.clear();
    m_pending.clear();
    m_pendingPos = 0;
    m_pendingCount = 0;
    m_sourceEnded = false;
    m_failed = false;
    m_error.clear();
    m_readFailure = "";
}

int64_t SoundDecoder::ReadStereo(float* dst, int64_t frames) {
    const int64_t n = sf_readf_float(m_file, m_source.data(), std::min<int64_t>(frames, kChunkFrames));
    // Checked after every read: the library reports lost data on a read that
    // still returned frames, and forgets it by the next call.
    if (sf_error(m_file) != SF_ERR_NO_ERROR) {
        Fail(sf_strerror(m_file)); // the library's own text, kept by the open file
        return -1;
    }
    if (n <= 0) return 0;
    const float* src = m_source.data();
    const int c = m_sourceChannels;
    if (c == 1) {
        for (int64_t i = 0; i < n; ++i) dst[2 * i] = dst[2 * i + 1] = src[i];
    } else if (c == 2) {
        std::memcpy(dst, src, static_cast<size_t>(n) * 2 * sizeof(float));
    } else {
        // Even channels to the left, odd ones to the right, each side averaged.
        const float left = 1.0f / static_cast<float>((c + 1) / 2);
        const float right = 1.0f / static_cast<float>(c / 2);
        for (int64_t i = 0; i < n; ++i) {
            float l = 0.0f, r = 0.0f;
            const float* frame = src + i * c;
            for (int k = 0; k < c; k += 2) l += frame[k];
            for (int k = 1; k < c; k += 2) r += frame[k];
            dst[2 * i] = l * left;
            dst[2 * i + 1] = r * right;
        }
    }
    return n;
}

void SoundDecoder::Fail(const char* why) {
    m_failed = true;
    m_readFailure = why ? why : "the sound data cannot be read";
}

int64_t SoundDecoder::Read(float* out, int64_t frames) {
    // A failed stream stays failed: data after the damage would play or
    // export as if nothing were missing.
    if (!m_file || m_failed) return -1;
    int64_t done = 0;
    while (done < frames) {
        if (!m_resampler) {
            const int64_t n = ReadStereo(out + done * kChannels, frames - done);
            if (n < 0) return done > 0 ? done : -1;
            if (n == 0) break;
            done += n;
            continue;
        }
        if (m_pendingPos == m_pendingCount && !m_sourceEnded) {
            const int64_t n = ReadStereo(m_pending.data(), kChunkFrames);
            if (n < 0) return done > 0 ? done : -1;
            m_pendingPos = 0;
            m_pendingCount = n;
            if (n == 0) m_sourceEnded = true;
        }
        SRC_DATA data;
        data.data_in = m_pending.data() + m_pendingPos * kChannels;
        data.input_frames = static_cast<long>(m_pendingCount - m_pendingPos);
        data.data_out = out + done * kChannels;
        data.output_frames = static_cast<long>(frames - done);
        data.end_of_input = m_sourceEnded ? 1 : 0;
        data.src_ratio = m_ratio;
        data.input_frames_used = 0;
        data.output_frames_gen = 0;
        if (src_process(m_resampler, &data) != 0) {
            Fail("the resampler failed");
            return done > 0 ? done : -1;
        }
        m_pendingPos += data.input_frames_used;
        done += data.output_frames_gen;
        if (m_sourceEnded && data.output_frames_gen == 0) break;
    }
    return done;
}

bool DecodeToInt16(const SharedBytes& bytes, uint32_t size, std::vector<int16_t>& out, std::string* error) {
    out.clear();
    SoundDecoder decoder;
    bool whole = decoder.Open(bytes, size);
    std::vector<float> block(static_cast<size_t>(SoundDecoder::kChunkFrames) * SoundDecoder::kChannels);
    // Until the read that says the data has ended: a short read may come
    // just before a failure.
    while (whole) {
        const int64_t n = decoder.Read(block.data(), SoundDecoder::kChunkFrames);
        if (n < 0) whole = false;
        if (n <= 0) break;
        for (int64_t i = 0; i < n * SoundDecoder::kChannels; ++i) {
            const float s = std::clamp(block[static_cast<size_t>(i)], -1.0f, 1.0f);
            out.push_back(static_cast<int16_t>(s * 32767.0f));
        }
    }
    if (whole) return true;
    if (error) *error = decoder.GetError();
    out.clear();
    return false;
}

Mp3Result EncodeMp3Stereo48k(const int16_t* samples, int64_t frames) {
    Mp3Result result{nullptr, 0};
    constexpr int kBitrate = 128;
    if (shine_check_config(SoundDecoder::kRate, kBitrate) < 0) return result;
    shine_config_t config;
    std::memset(&config, 0, sizeof(config));
    shine_set_config_mpeg_defaults(&config.mpeg);
    config.wave.samplerate = SoundDecoder::kRate;
    config.wave.channels = PCM_STEREO;
    config.mpeg.mode = STEREO;
    config.mpeg.bitr = kBitrate;
    shine_t encoder = shine_initialise(&config);
    if (!encoder) return result;
    const int spp = shine_samples_per_pass(encoder);
    std::vector<uint8_t> mp3;
    mp3.reserve(static_cast<size_t>(frames / 3) + 4096);
    auto append = [&mp3](const unsigned char* data, int written) {
        if (data && written > 0) mp3.insert(mp3.end(), data, data + written);
    };
    std::vector<int16_t> pass(static_cast<size_t>(spp) * 2);
    int64_t at = 0;
    while (at < frames) {
        // A long sound takes seconds: the end of the editor ends it, with nothing made.
        if (ProcessEndAsked()) {
            shine_close(encoder);
            return result;
        }
        const int64_t n = std::min<int64_t>(spp, frames - at);
        // The last pass is padded with silence.
        std::fill(pass.begin(), pass.end(), int16_t{0});
        std::memcpy(pass.data(), samples + at * 2, static_cast<size_t>(n) * 2 * sizeof(int16_t));
        int written = 0;
        const unsigned char* data = shine_encode_buffer_interleaved(encoder, pass.data(), &written);
        append(data, written);
        at += n;
    }
    int written = 0;
    const unsigned char* tail = shine_flush(encoder, &written);
    append(tail, written);
    shine_close(encoder);
    if (mp3.empty()) return result;
    result.bytes = AllocBytes(mp3.size());
    std::memcpy(result.bytes, mp3.data(), mp3.size());
    result.size = mp3.size();
    return result;
}

} // namespace PL
