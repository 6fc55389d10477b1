// The response envelope: the server's reply body is base64 of [flag word][checksum][payload],
// laid out as the request envelope, with the checksum wrapped by the server's private key. The
// plain payload is the reply document followed by the trailer {"nonce":"N"} that echoes the
// request's nonce; the trailer begins at the payload's last "{".
#pragma once

// The text by which a plain or enveloped reply reports failure.
constexpr char kFailureMarker[] = "\"status\":\"FAILED\"";

// Verifies and unwraps body for the request made with nonce. On success *reply is a buffer from
// malloc (release it with free) holding the reply text and a zero byte, and *replyLength counts
// the text. A body that holds the failure marker anywhere is handed back whole, undecoded, and
// so is a payload with the marker under a trailer with another nonce: for a reader to see why
// the server failed, never as an answer. *verified (when given) says whether the reply was
// checked against the envelope's checksum and the nonce, false for those two.
// Returns 0 on failure with the outputs untouched: body not base64, envelope too short for its
// flags, checksum not unwrapped or not matching, zero byte in the payload, no trailer, or a
// trailer with another nonce (unless the payload holds the failure marker).
int DecodeResponse(const char* nonce, const char* body, char** reply, int* replyLength,
                   bool* verified = nullptr);
