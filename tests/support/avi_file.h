// Test support: a small AVI file written through libavformat: uncompressed B,G,R frames of one
// colour each (the colour a function of the frame's number), at a given rate, so that video tests
// need no fixture and know what every frame shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

// nWidth must be a multiple of 4 (rows of B,G,R bytes are not padded). pfColour gives frame i's
// B, G, R. True when the whole file was written.
inline bool AviFile_Write(const std::string& zPath, int nWidth, int nHeight, int nFrames, int nRate,
                          void (*pfColour)(int nFrame, uint8_t* pnBgr)) {
    AVFormatContext* ptFormat = nullptr;
    if (avformat_alloc_output_context2(&ptFormat, nullptr, "avi", zPath.c_str()) < 0) return false;
    AVStream* ptStream = avformat_new_stream(ptFormat, nullptr);
    bool isOk = ptStream != nullptr;
    if (isOk) {
        ptStream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        ptStream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
        ptStream->codecpar->format = AV_PIX_FMT_BGR24;
        ptStream->codecpar->bits_per_coded_sample = 24;  // an uncompressed bitmap stream of 24-bit pixels
        ptStream->codecpar->width = nWidth;
        ptStream->codecpar->height = nHeight;
        ptStream->time_base = AVRational{1, nRate};
        ptStream->avg_frame_rate = AVRational{nRate, 1};
        isOk = avio_open(&ptFormat->pb, zPath.c_str(), AVIO_FLAG_WRITE) >= 0 &&
               avformat_write_header(ptFormat, nullptr) >= 0;
    }
    std::vector<uint8_t> anPixels((size_t)nWidth * nHeight * 3);
    for (int i = 0; isOk && i < nFrames; i++) {
        uint8_t anBgr[3];
        pfColour(i, anBgr);
        for (size_t k = 0; k < anPixels.size(); k += 3) anPixels[k] = anBgr[0], anPixels[k + 1] = anBgr[1], anPixels[k + 2] = anBgr[2];
        AVPacket* ptPacket = av_packet_alloc();
        av_new_packet(ptPacket, (int)anPixels.size());
        std::copy(anPixels.begin(), anPixels.end(), ptPacket->data);
        ptPacket->stream_index = ptStream->index;
        ptPacket->pts = ptPacket->dts = av_rescale_q(i, AVRational{1, nRate}, ptStream->time_base);
        ptPacket->duration = av_rescale_q(1, AVRational{1, nRate}, ptStream->time_base);
        ptPacket->flags |= AV_PKT_FLAG_KEY;
        isOk = av_interleaved_write_frame(ptFormat, ptPacket) >= 0;
        av_packet_free(&ptPacket);
    }
    if (isOk) isOk = av_write_trailer(ptFormat) >= 0;
    if (ptFormat->pb) avio_closep(&ptFormat->pb);
    avformat_free_context(ptFormat);
    return isOk;
}
