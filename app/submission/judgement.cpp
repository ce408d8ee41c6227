/*
 * Turns what was seen of one post into an outcome. An answer that never began is a timeout with
 * status 0, checked before anything else. Next come a failed transfer or an unfollowed redirect,
 * then a status of 400 or above, and anything else is success.
 */
#include "submission/judgement.h"

EngineOutcome JudgeAnswer(const AnswerSeen &seen)
{
    if (!seen.began)
        return {EngineOutcome::TimedOut, 0};
    if (seen.transferFailed || seen.unfollowedRedirect)
        return {EngineOutcome::TransferError, seen.httpStatus};
    if (seen.httpStatus >= 400)
        return {EngineOutcome::HttpError, seen.httpStatus};
    return {EngineOutcome::Success, seen.httpStatus};
}
