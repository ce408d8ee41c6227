#pragma once
// The one rule by which a post counts, whichever way it was sent: the
// server must begin its answer within the server wait; an answer that began
// counts unless its transfer failed, it carries an HTTP status of 400 or
// above, or it is a redirect that was not followed.
#include "submission/outcome.h"

// What was seen of one post when its wait ended.
struct AnswerSeen {
    bool began = false;          // the answer began within the server wait
    bool transferFailed = false; // refused or dropped before the answer was whole
    int httpStatus = 0;
    bool unfollowedRedirect = false;
};

EngineOutcome JudgeAnswer(const AnswerSeen &seen);
