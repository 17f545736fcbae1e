// The intro video's real backend: libavformat opens the file and libavcodec decodes its video
// stream; each poll decodes up to the picture due at the graph's clock and converts it to
// B,G,R,A rows from the top. The completion event is due once the last picture's time has passed.
#include <cstring>
#include <vector>

#include "platform/dshow/dshow.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

namespace {

struct AvVideo {
    AVFormatContext* ptFormat = nullptr;
    AVCodecContext* ptCodec = nullptr;
    AVFrame* ptFrame = nullptr;
    AVPacket* ptPacket = nullptr;
    int nStream = -1;
    AVRational tTimeBase{1, 1000};
    int64_t nFrameMs = 40;   // one picture's time, from the stream's rate
    bool isPending = false;  // ptFrame holds a decoded picture not shown yet
    int64_t nPendingMs = 0;
    bool isEnd = false;      // nothing more to decode
    int64_t nEndMs = 0;      // when the last picture's time has passed
    std::vector<uint8_t> anPixels;
    DShowFrame tFrame{};
};

void AvVideo_Free(AvVideo* p) {
    if (!p) return;
    av_packet_free(&p->ptPacket);
    av_frame_free(&p->ptFrame);
    avcodec_free_context(&p->ptCodec);
    avformat_close_input(&p->ptFormat);
    delete p;
}

// The next decoded picture into ptFrame; false at the end of the stream or on a damaged one.
bool AvVideo_Decode(AvVideo* p) {
    for (;;) {
        int nResult = avcodec_receive_frame(p->ptCodec, p->ptFrame);
        if (nResult == 0) return true;
        if (nResult != AVERROR(EAGAIN)) return false;  // the end, or a decoder failure
        nResult = av_read_frame(p->ptFormat, p->ptPacket);
        if (nResult < 0) {
            avcodec_send_packet(p->ptCodec, nullptr);  // drain what the decoder holds
            continue;
        }
        if (p->ptPacket->stream_index == p->nStream) avcodec_send_packet(p->ptCodec, p->ptPacket);
        av_packet_unref(p->ptPacket);
    }
}

uint8_t AvVideo_Clamp(int n) { return (uint8_t)(n < 0 ? 0 : n > 255 ? 255 : n); }

// The pending picture as B,G,R,A; formats other than these few are not shown.
void AvVideo_Convert(AvVideo* p) {
    const AVFrame* f = p->ptFrame;
    int w = f->width, h = f->height;
    if (w <= 0 || h <= 0) return;
    p->anPixels.assign((size_t)w * h * 4, 255);
    uint8_t* pnOut = p->anPixels.data();
    switch (f->format) {
        case AV_PIX_FMT_BGRA:
        case AV_PIX_FMT_BGR0:
            for (int y = 0; y < h; y++) memcpy(pnOut + (size_t)y * w * 4, f->data[0] + (size_t)y * f->linesize[0], (size_t)w * 4);
            break;
        case AV_PIX_FMT_BGR24:
        case AV_PIX_FMT_RGB24:
            for (int y = 0; y < h; y++) {
                const uint8_t* pn = f->data[0] + (size_t)y * f->linesize[0];
                for (int x = 0; x < w; x++) {
                    uint8_t* po = pnOut + ((size_t)y * w + x) * 4;
                    bool isRgb = f->format == AV_PIX_FMT_RGB24;
                    po[0] = pn[x * 3 + (isRgb ? 2 : 0)];
                    po[1] = pn[x * 3 + 1];
                    po[2] = pn[x * 3 + (isRgb ? 0 : 2)];
                }
            }
            break;
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            for (int y = 0; y < h; y++) {
                const uint8_t* pnY = f->data[0] + (size_t)y * f->linesize[0];
                const uint8_t* pnU = f->data[1] + (size_t)(y / 2) * f->linesize[1];
                const uint8_t* pnV = f->data[2] + (size_t)(y / 2) * f->linesize[2];
                for (int x = 0; x < w; x++) {
                    // BT.601 in integers (limited range; the full-range variant is close enough here).
                    int c = pnY[x] - 16, d = pnU[x / 2] - 128, e = pnV[x / 2] - 128;
                    uint8_t* po = pnOut + ((size_t)y * w + x) * 4;
                    po[2] = AvVideo_Clamp((298 * c + 409 * e + 128) >> 8);
                    po[1] = AvVideo_Clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
                    po[0] = AvVideo_Clamp((298 * c + 516 * d + 128) >> 8);
                }
            }
            break;
        default: return;
    }
    p->tFrame.pnPixels = pnOut;
    p->tFrame.nWidth = w;
    p->tFrame.nHeight = h;
    p->tFrame.nPitch = w * 4;
    p->tFrame.nSerial++;
}

int64_t AvVideo_Ms(const AvVideo* p, int64_t nPts, int64_t nFallback) {
    if (nPts == AV_NOPTS_VALUE) return nFallback;
    return av_rescale_q(nPts, p->tTimeBase, AVRational{1, 1000});
}

HRESULT Av_RenderFile(DShowGraph* ptGraph, const char* zPath) {
    // The library's notes on files it guesses at go nowhere; its errors still reach stderr.
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    AvVideo* p = new AvVideo;
    bool isOk = avformat_open_input(&p->ptFormat, zPath, nullptr, nullptr) == 0 &&
                avformat_find_stream_info(p->ptFormat, nullptr) >= 0;
    const AVCodec* ptDecoder = nullptr;
    if (isOk) p->nStream = av_find_best_stream(p->ptFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &ptDecoder, 0);
    isOk = isOk && p->nStream >= 0 && ptDecoder;
    if (isOk) {
        AVStream* ptStream = p->ptFormat->streams[p->nStream];
        p->tTimeBase = ptStream->time_base;
        if (ptStream->avg_frame_rate.num > 0 && ptStream->avg_frame_rate.den > 0)
            p->nFrameMs = av_rescale(1000, ptStream->avg_frame_rate.den, ptStream->avg_frame_rate.num);
        p->ptCodec = avcodec_alloc_context3(ptDecoder);
        isOk = p->ptCodec && avcodec_parameters_to_context(p->ptCodec, ptStream->codecpar) >= 0 &&
               avcodec_open2(p->ptCodec, ptDecoder, nullptr) == 0;
    }
    if (isOk) {
        p->ptFrame = av_frame_alloc();
        p->ptPacket = av_packet_alloc();
        isOk = p->ptFrame && p->ptPacket;
    }
    if (!isOk) {
        AvVideo_Free(p);
        return DSHOW_E_NOTFOUND;
    }
    ptGraph->pxBackend = p;
    return DSHOW_S_OK;
}

HRESULT Av_Run(DShowGraph* ptGraph) { return ptGraph->pxBackend ? DSHOW_S_OK : DSHOW_E_FAIL; }
HRESULT Av_Stop(DShowGraph*) { return DSHOW_S_OK; }

int Av_Poll(DShowGraph* ptGraph, uint64_t nNowMs) {
    AvVideo* p = static_cast<AvVideo*>(ptGraph->pxBackend);
    if (!p) return 1;
    int64_t nNow = (int64_t)nNowMs;
    for (;;) {
        if (!p->isPending && !p->isEnd) {
            int64_t nNext = p->nPendingMs + p->nFrameMs;
            if (AvVideo_Decode(p)) {
                p->isPending = true;
                p->nPendingMs = AvVideo_Ms(p, p->ptFrame->best_effort_timestamp, p->tFrame.nSerial ? nNext : 0);
            } else {
                p->isEnd = true;
                p->nEndMs = p->nPendingMs + p->nFrameMs;
            }
        }
        if (p->isPending && p->nPendingMs <= nNow) {
            AvVideo_Convert(p);
            p->isPending = false;
            continue;
        }
        break;
    }
    return p->isEnd && nNow >= p->nEndMs;
}

const DShowFrame* Av_GetFrame(DShowGraph* ptGraph) {
    AvVideo* p = static_cast<AvVideo*>(ptGraph->pxBackend);
    return p && p->tFrame.nSerial ? &p->tFrame : nullptr;
}

void Av_Release(DShowGraph* ptGraph) {
    AvVideo_Free(static_cast<AvVideo*>(ptGraph->pxBackend));
    ptGraph->pxBackend = nullptr;
}

const DShowBackend dshow_tAv = {"av", Av_RenderFile, Av_Run, Av_Stop, Av_Poll, Av_GetFrame, Av_Release};

}  // namespace

const DShowBackend* DShow_GetAvBackend(void) { return &dshow_tAv; }
