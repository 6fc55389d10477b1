// Ways to make the vendor server misbehave for one request, chosen by the client's base URL:
// "https://host:port/k/status=500,tag=t1/" sends every request of that client through the
// knobs "status=500" and "tag=t1". The rest of the path is served as usual.
#pragma once

#include <string>

struct Knobs {
  std::string tag;            // tag=S        recorded in the request log, to find a test's lines
  int status = 0;             // status=N     answer N instead (301 and 302 point at "/")
  long long dropAfter = -1;   // drop=N       close the connection after N body bytes
  bool ignoreRange = false;   // norange=1    answer 200 with the whole file to a Range request
  long long rate = 0;         // rate=N       at most N body bytes per second per connection
  bool burst = false;         // burst=1      ... after a first second's worth sent at once, as
                              //              nginx's limit_rate grants every response
  long long linkRate = 0;     // linkrate=N   at most N body bytes per second for all file
                              //              responses of this tag together (a line they share)
  bool wrongNonce = false;    // nonce=wrong  reply with a nonce the client did not send
  bool badChecksum = false;   // checksum=bad reply with a checksum off by one
  bool plainFailure = false;  // failure=1    reply {"status":"FAILED",...} without an envelope
  bool emptyBody = false;     // empty=1      reply 200 with an empty body (a service still
                              //              needs a valid request)
  unsigned replyFlags = 7;    // flags=N      envelope flags of the reply
  std::string document;       // doc=NAME     reply with DIR/NAME.json instead of the usual one
  std::string plainDocument;  // plain=NAME   reply with the bytes of DIR/NAME.json as they are,
                              //              without an envelope (what a forger on the path
                              //              could send)
  int failFirst = 0;          // failfirst=N  answer 500 to the first N requests of this tag
  int delayMs = 0;            // delay=MS     wait this long before answering (at most 60 s)
  // Files only: what real mirrors do.
  bool changingValidators = false;  // validators=changing  another ETag and Last-Modified on
                                    //              every response (load-balanced mirrors)
  int connections = 0;    // conns=N      at most N file responses of this tag at once; the
                          //              next one gets 503 (mirrors that limit connections)
  bool plain416 = false;  // plain416=1   answer 416 to a request without a Range
  bool noLength = false;  // nolength=1   send the body chunked, without a Content-Length
  bool toHttp = false;    // tohttp=1     redirect (302) to the same path over plain http

  // total416=N     a 416 to a range past the end names N as the file's size ("Content-Range:
  //                bytes */N") instead of its own; total416=none leaves the Content-Range out
  long long total416 = -1;
  bool no416Range = false;

  // Files only: what a CDN does. The file responses of a tag are numbered 1, 2, 3... and the
  // knobs below pick responses by that number.
  enum class Nodes { One, Same, Differ };
  // nodes=same     two nodes take turns (odd responses node 0, even ones node 1), each with
  //                its own ETag and Last-Modified for the same bytes; the log names the node
  // nodes=differ   as nodes=same, but node 1 serves another file of the same size (every byte
  //                XORed with 0x5A, or the plain file with variant=1)
  Nodes nodes = Nodes::One;
  bool variant = false;          // variant=1       every byte XORed with 0x5A, other validators
                                 //                 (a file replaced by another of the same size)
  long long grow = 0;            // grow=N          the file is N bytes longer, with other
                                 //                 validators; the extra bytes are demo bytes of
                                 //                 "NAME+grow" (variant=1 XORs them as well)
  bool noValidators = false;     // novalidators=1  no ETag, no Last-Modified (a download script)
  bool gzip = false;             // gzip=1          "Content-Encoding: gzip" on 200 and 206 with
                                 //                 the bytes as they are: the header alone must
                                 //                 make a client refuse the body
  int trickleEvery = 0;          // trickle=K       every K-th response at 1024 bytes per second
  long long trickleRate = 1024;  // tricklerate=N  ... or at N bytes per second (a slow node
                                 //                 rather than a trickling one)
  int silentEvery = 0;           // silent=K        every K-th response sends its headers and then
                                 //                 no body byte until the client goes away
};

// Splits path into its knobs and the rest ("/k/a=1/x" gives a=1 and "/x"); a path without the
// "/k/" prefix gives default knobs and itself. False, with a reason, for an unknown knob or a
// value that does not parse.
bool ParseKnobPath(const std::string& path, Knobs* knobs, std::string* rest, std::string* error);
