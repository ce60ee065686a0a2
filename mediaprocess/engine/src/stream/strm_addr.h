// Stream addresses: the local RTP and RTCP binding of a stream with transports shared by the
// streams of a session that use one local address, the remote addresses, RTCP channels shared
// by streams reporting to one transmit address, and the multiplex ids.
#ifndef STRM_ADDR_H
#define STRM_ADDR_H

#include <stdint.h>

#include "strm_model.h"
#include "vyra_rtp_transport.h"

// What a local bind asks for. port: in the requested port (not 0), out the port bound.
struct StrmLocalAddrReq {
    uint32_t userId;
    uint32_t strmNo;
    uint16_t *port;
    uint32_t option;
    char ip[MEDIAPROCESS_ADDR_TEXT_LEN];
    char device[TRANS_DEVICE_LEN];
    uint16_t portMin;
    uint16_t portMax;
    uint8_t reuse; // the bind flag
    uint32_t castType; // 1: the socket joins the group below
    char group[MEDIAPROCESS_ADDR_TEXT_LEN];
    char source[MEDIAPROCESS_ADDR_TEXT_LEN]; // empty: any sender to the group
};

// Fills a request from a local address record (RTP or RTCP half); false when a text does not
// fit.
bool StreamFillSetlocalAddrParam(StrmLocalAddrReq *req, uint32_t userId, uint32_t strmNo, const MediaProcessAddr &addr,
                                 uint16_t *port, uint8_t reuse, bool rtcp);

// Makes a request a multicast one when the channel record asks for it: cast type 1 with an IPv4
// multicast group among the RTP (or RTCP) addresses of the remote end and the first member. The
// other of the two, when it is a unicast address, is the only sender the stream accepts. Any
// other record leaves the request unicast.
void StreamFillSetlocalCastParam(StrmLocalAddrReq *req, const MediaProcessChannelParam &p, bool rtcp);

// 0 bound (the port written back), non-zero failure.
uint32_t StreamSsnBindLoalRtpAddr(const StrmLocalAddrReq *req);
uint32_t StreamSsnBindLoalRtcpAddr(const StrmLocalAddrReq *req);
// 0 or the transport's error, 1 on a bad argument.
uint32_t StreamSsnSetRtpRmtAddr(uint32_t userId, uint32_t strmNo, uint16_t port, const char *ip);
uint32_t StreamSsnSetRtcpRmtAddr(uint32_t userId, uint32_t strmNo, uint16_t port, const char *ip);
// Gives the stream the RTCP channel of (address, key, flag), shared with the session's other
// streams of that address; 0, 1.
uint32_t StreamSsnCreateRtcpByTxAddr(uint32_t userId, uint32_t strmNo, const char *ip, uint16_t port, uint32_t key,
                                     uint8_t flag);
// Makes the channel's RTP transport the instance's and points it at the saved remote address.
void StreamChannelConfigRtpTransport(StrmChannel *channel);
// Makes the channel's RTCP transport its RTCP channel's, with port type RTCP.
void StreamChannelConfigRtcpTransport(StrmChannel *channel);
void StreamSetMultiplex(uint32_t strmNo, uint64_t id, uint32_t flag);
uint32_t StreamSsnSetMultiplexHdr(uint32_t userId, uint32_t strmNo, uint32_t direction, uint64_t id, uint32_t flag);
// Puts the session's RTCP multiplex ids (of each direction configured) on the stream's RTCP
// channel's transport and the channel's RTP multiplex id on its instance's.
void StreamSetMultiplexToTransport(uint32_t strmNo);
uint32_t StreamSsnSetAutoRemoteAddressMode(uint32_t strmNo, uint8_t mode);

// Mode 1 sends the packets of every stream of the session through the stream's transport to
// the session's remote RTP address; 0, 1. Users of types 1 to 3 are left alone.
uint32_t StreamSsnSetRedirectModifyMode(uint32_t userId, uint32_t strmNo, uint32_t mode);

// The port a transport's socket really holds; requested when it cannot be read.
uint16_t StrmTransportBoundPort(uint32_t transport, uint16_t requested);

#endif
