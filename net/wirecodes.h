// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// Every code and frame on the wire, in one table. A code is seven ASCII
// digits; in the plain protocol a message has no delimiter, between two
// copies every message is a frame: the message, then FrameEnd.
//
//  code      from    form    what it says
//  1ffrrcc   both    plain   a half-move: "1", from file and rank, to file
//                            and rank, count of pieces (two digits)
//  2000000   server  plain   a new game
//  2000001   server  plain   the server plays White
//  2000002   server  plain   the server plays Black
//  2000003   server  plain   the server took its last half-move back
//  2000020   server  plain   a copy of this program without a password
//                            serves: ends the greeting, in its write
//  2000021   client  plain   a copy of this program answers, its first word
//  2000022   server  framed  after FrameEnd: the switch to frames
//  2000023   server  framed  "2000023 G S": the client's action stamped
//                            G S was not made
//  2000024   server  plain   a server with a password: its only word
//                            until the password is proven
//  2000030   server  framed  key exchange 1: its nonce
//  2000034   client  framed  key exchange 2: its nonce, the commitment to
//                            its share
//  2000035   server  framed  key exchange 3: its share
//  2000036   client  framed  key exchange 4: its share, its proof, the
//                            header of its sealed stream
//  2000037   server  framed  key exchange 5: its proof, the header of its
//                            sealed stream
//  2000038   server  framed  key exchange 5 instead: the proof was wrong
//  2000039   server  framed  it will not check a proof now; closes
//  "[..."    both    either  a chat line: "[" and the stamp, the sender,
//                            the text, Windows-1251
//
// Frames: a game action between two copies carries its stamp, "1525401 1 0"
// (the code, a blank, the game and the step in decimal); the key exchange's
// fields follow their code in hexadecimal, each after a blank. Once the
// keys are confirmed each message goes sealed: its length in four bytes,
// big-endian, then the sealed bytes.

// The game's codes, which only the server sends and only the client acts on.
inline constexpr char NewGameCode[] = "2000000";
inline constexpr char ServerWhiteCode[] = "2000001";
inline constexpr char ServerBlackCode[] = "2000002";
inline constexpr char UndoCode[] = "2000003";

// How two copies find each other, so that messages stay apart and carry
// their stamps.
inline constexpr char AnnounceCode[] = "2000020";
inline constexpr char AnswerCode[] = "2000021";
inline constexpr char AcknowledgeCode[] = "2000022";
inline constexpr char RejectCode[] = "2000023";
inline constexpr char AnnouncePasswordCode[] = "2000024";

// The key exchange (securesession.h), five frames of fixed size, the
// server first.
inline constexpr char KeyNonceCode[] = "2000030";
inline constexpr char KeyCommitCode[] = "2000034";
inline constexpr char KeyServerShareCode[] = "2000035";
inline constexpr char KeyRevealCode[] = "2000036";
inline constexpr char KeyConfirmCode[] = "2000037";
inline constexpr char KeyRefusedCode[] = "2000038";
inline constexpr char KeyBusyCode[] = "2000039";

// Every message but a chat line is seven ASCII characters long.
inline constexpr int kPeerMessageSize = 7;
// The end of a frame; a chat line's text never holds it.
inline constexpr char FrameEnd = '\n';
// The longest message a frame may hold; a peer that goes beyond it without
// ending the frame is cut off.
inline constexpr qsizetype kMaxFrameSize = 64 * 1024;
