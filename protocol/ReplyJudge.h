#pragma once

#include "RegisterRequest.h"

#include <QByteArrayView>
#include <QVector>
#include <cstdint>

// Where the frame that is judged ends.
//   Announced: the reply is as long as its first bytes announce; bytes beyond
//              it do not fit (a master that reads to the announced length).
//   Whole:     the gathering, cut by the line falling quiet, is one frame; an
//              exception reply of any function is taken for one, and the CRC
//              covers all of it (the window's reading of its line).
enum class ReplyFraming { Announced, Whole };

struct ReplyRules {
    ReplyFraming framing = ReplyFraming::Announced;
    // The request's register and value are known, so a write's echo is
    // compared with them (the window's record of a request knows neither).
    bool echoKnown = true;
};

// The one verdict on what was gathered for a request.
struct ReplyVerdict {
    enum Kind {
        Nothing,      // no byte at all
        Fragment,     // the start of a reply, then silence
        BadCrc,       // a whole frame whose CRC is wrong
        OtherStation, // a sound frame from a station that was not asked
        Misfit,       // a sound frame that does not fit the request (why)
        Exception,    // an exception reply, exceptionCode set
        Reading,      // a read's reply that fits, registers set
        Echo,         // a write's echo that fits, or the reply to another function
    };
    enum Why {
        Fits,
        NotAsked,  // no request was sent
        Function,  // got: the reply's function byte, wanted: the request's
        ByteCount, // got: the byte count, wanted: twice the registers asked for
        Length,    // got: the frame's length, wanted: the length it should have
        EchoValue, // the echo names another register or value (echoRegister, echoValue)
        Trailing,  // got: bytes after the announced reply
    };

    Kind kind = Nothing;
    Why why = Fits;
    int station = -1;     // the station of a frame with a sound CRC, else -1
    uint8_t function = 0; // that frame's function byte
    int gathered = 0;     // bytes gathered
    int announced = 0;    // what their start announced (RegisterRequest::replyLength)
    int frameLength = 0;  // bytes taken as the frame
    int got = 0;          // for a misfit, see Why
    int wanted = 0;       // for a misfit, see Why
    uint8_t exceptionCode = 0;
    uint16_t echoRegister = 0;
    uint16_t echoValue = 0;
    QVector<uint16_t> registers; // a read's values

    bool fits() const { return kind == Reading || kind == Echo; }
    // A sound frame came, fitting or not.
    bool soundFrame() const { return station >= 0; }
};

ReplyVerdict JudgeReply(const RegisterRequest& request, QByteArrayView gathered,
                        const ReplyRules& rules = {});
