#pragma once

// The network types of the local trading server, for the units that do its network: the io
// context with its thread, acceptor and timers, and a session's WebSocket stream with its write
// queue.

#include "TradingServerImpl.h"

#include "module/protocolbuff/tcp/WriteQueue.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <optional>
#include <thread>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct TradingServer::Impl::Io {
    net::io_context ioc;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::thread thread;
    tcp::acceptor acceptor{ioc};
    net::steady_timer floodTimer{ioc};
    net::steady_timer acceptTimer{ioc};  // the back-off after a failed accept
    net::steady_timer marketTimer{ioc};
    net::steady_timer newsTimer{ioc};
    net::steady_timer relayTimer{ioc};
    net::steady_timer settleTimer{
        ioc};  // what reports changed of state (Impl::settle)  // the folded watch-list changes to the other sessions
};

struct Connection::Wire {
    Wire(tcp::socket socket, net::io_context& ioc) : ws(std::move(socket)), timer(ioc) {}

    websocket::stream<beast::tcp_stream> ws;
    net::steady_timer timer;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    struct Outgoing {
        std::shared_ptr<const std::string> bytes;
        bool text = false;
    };
    WriteQueue<Outgoing> queue;
    std::size_t queuedBytes = 0;  // of the frames in queue, the one being written included

    void clearQueue() {
        queue.clear();
        queuedBytes = queue.writing() ? queue.current().bytes->size() : 0;
    }
    // The frame being written is done with (written or failed): the next one, if any.
    bool completeWrite() {
        queuedBytes -= queue.current().bytes->size();
        return queue.complete();
    }
};
