#include "platform/http/client.hpp"

#include <libsoup/soup.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "platform/signal.hpp"

namespace moravel::platform::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t read_chunk = std::size_t{64} * 1024;

// The requests of one get() run on a main context of their own, pushed as the thread's default
// while they last: whatever the stack attaches to "the current context" stays with this
// request instead of landing on the GUI thread's loop.
class PrivateContext {
 public:
  PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~PrivateContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

 private:
  GMainContext* context_;
};

// Watches one transfer from a thread of its own and cancels it when its time is up. The
// network stack blocks the calling thread, so something else has to keep the clock.
class Watchdog {
 public:
  Watchdog(const TransferLimits& limits, GCancellable* cancellable)
      : watch_(limits, Clock::now()), cancellable_(cancellable), thread_([this] { run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void connecting() {
    std::lock_guard lock(mutex_);
    watch_.connecting(Clock::now());
  }
  void connected() {
    std::lock_guard lock(mutex_);
    watch_.connected(Clock::now());
  }
  void received(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    watch_.received(bytes);
  }
  // Why the watchdog cancelled the transfer, if it did.
  std::optional<std::string> reason() {
    std::lock_guard lock(mutex_);
    return reason_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!finished_) {
      const auto now = Clock::now();
      const auto verdict = watch_.check(now);
      if (verdict != TransferWatch::Verdict::Going) {
        reason_ = describe(verdict);
        g_cancellable_cancel(cancellable_);
        return;
      }
      wake_.wait_until(lock, watch_.next_check(now), [this] { return finished_; });
    }
  }

  std::string describe(TransferWatch::Verdict verdict) const {
    const TransferLimits& limits = watch_.limits();
    if (verdict == TransferWatch::Verdict::ConnectTimedOut) {
      return "Timeout was reached: Connection timed out after " + std::to_string(limits.connect_timeout.count()) +
             " milliseconds";
    }
    return "Timeout was reached: Operation too slow. Less than " + std::to_string(limits.low_speed_limit) +
           " bytes/sec transferred the last " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.low_speed_time).count()) + " seconds";
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  TransferWatch watch_;
  GCancellable* cancellable_;
  std::optional<std::string> reason_;
  std::thread thread_;  // last: it starts running in the constructor
};

// Cancels the transfer when the caller's stop token is triggered, from whichever thread does it.
struct CancelOnStop {
  GCancellable* cancellable;
  void operator()() const noexcept { g_cancellable_cancel(cancellable); }
};

// Which certificate errors the options forgive for a peer.
struct TlsTrust {
  const TransportOptions* options;
  GTlsCertificate* pinned;  // the extra trusted certificate, or null

  // The errors that remain once the forgiven ones are taken out; none means the peer is accepted.
  [[nodiscard]] GTlsCertificateFlags unforgiven(GTlsCertificate* peer, GTlsCertificateFlags errors) const {
    unsigned forgiven = 0;
    if (options->accept_invalid_certs) forgiven |= G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_BAD_IDENTITY;
    if (options->accept_invalid_hostnames) forgiven |= G_TLS_CERTIFICATE_BAD_IDENTITY;
    // The pinned certificate stands in for an authority; it must still name the host.
    if (pinned != nullptr && g_tls_certificate_is_same(peer, pinned)) forgiven |= G_TLS_CERTIFICATE_UNKNOWN_CA;
    return static_cast<GTlsCertificateFlags>(static_cast<unsigned>(errors) & ~forgiven);
  }
};

std::string certificate_problems(GTlsCertificateFlags errors) {
  static constexpr std::pair<GTlsCertificateFlags, const char*> names[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "its issuer is not a trusted authority"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "it does not name the host"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "it is not valid yet"},
      {G_TLS_CERTIFICATE_EXPIRED, "it has expired"},
      {G_TLS_CERTIFICATE_REVOKED, "it has been revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "its algorithm is insecure"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "it could not be checked"},
  };
  std::string text;
  for (const auto& [flag, name] : names) {
    if ((errors & flag) == 0) continue;
    text += text.empty() ? ": " : ", ";
    text += name;
  }
  return "Unacceptable TLS certificate" + text;
}

// libsoup's flags for http URLs, as the enumeration the GUri functions take.
constexpr auto http_uri_flags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

bool is_redirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool scheme_allowed(const char* scheme, const TransportOptions& options) {
  return g_ascii_strcasecmp(scheme, "https") == 0 ||
         (options.allow_plain_http && g_ascii_strcasecmp(scheme, "http") == 0);
}

GObjectPtr<SoupSession> make_session(const TransportOptions& options) {
  // The proxy resolver and the TLS database are the session's defaults: GIO's, as for the page.
  GObjectPtr<SoupSession> session(soup_session_new_with_options("user-agent", options.user_agent.c_str(), nullptr));
  // Packages and manifests are taken as served: no Accept-Encoding, nothing decoded.
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  return session;
}

struct Transfer {
  const std::string& url;
  const TransportOptions& options;
  SoupSession* session;
  GCancellable* cancellable;
  Watchdog& watchdog;
  const TlsTrust& trust;
  const std::stop_token& stop;
  Outcome outcome;

  // The transport error from a GError, with the watchdog's or the stop's reason for a cancellation.
  std::string explain(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      if (auto reason = watchdog.reason()) return *reason;
      if (stop.stop_requested()) outcome.stopped = true;
      return "Operation was cancelled";
    }
    if (error->domain == G_TLS_ERROR && refused_certificate != 0) return certificate_problems(refused_certificate);
    return error->message;
  }

  void failed_before_response(const std::string& detail) {
    outcome.error = "error sending request for url (" + url + "): " + detail;
  }

  void failed_in_body(const std::string& detail) {
    outcome.failed_in_body = true;
    outcome.error = "error reading the response body: " + detail;
  }

  // Sends one request; the response stream when headers arrived.
  GObjectPtr<GInputStream> send(SoupMessage* message) {
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    soup_message_headers_replace(soup_message_get_request_headers(message), "Accept", accept.c_str());
    connect_signal<void(SoupMessage*, GSocketClientEvent, GIOStream*)>(
        message, "network-event", [this](SoupMessage*, GSocketClientEvent event, GIOStream*) {
          if (event == G_SOCKET_CLIENT_RESOLVING) watchdog.connecting();
          if (event == G_SOCKET_CLIENT_COMPLETE) watchdog.connected();
        });
    connect_signal<gboolean(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags)>(
        message, "accept-certificate", [this](SoupMessage*, GTlsCertificate* peer, GTlsCertificateFlags errors) {
          refused_certificate = trust.unforgiven(peer, errors);
          return refused_certificate == 0 ? TRUE : FALSE;
        });
    GError* raw_error = nullptr;
    GObjectPtr<GInputStream> stream(soup_session_send(session, message, cancellable, &raw_error));
    GErrorPtr error(raw_error);
    if (!stream) {
      failed_before_response(error ? explain(error.get()) : "no response");
      return {};
    }
    watchdog.connected();  // a reused connection reports no events
    return stream;
  }

  void read_body(GInputStream* stream, const BodySink& on_body) {
    auto buffer = std::make_unique<std::array<char, read_chunk>>();
    while (true) {
      GError* raw_error = nullptr;
      const gssize count = g_input_stream_read(stream, buffer->data(), buffer->size(), cancellable, &raw_error);
      GErrorPtr error(raw_error);
      if (count < 0) {
        failed_in_body(error ? explain(error.get()) : "the connection failed");
        return;
      }
      if (count == 0) return;
      watchdog.received(static_cast<std::size_t>(count));
      if (!on_body(buffer->data(), static_cast<std::size_t>(count))) {
        failed_in_body("the response body was refused");
        return;
      }
    }
  }

  void run(const BodySink& on_body) {
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
      GError* raw_error = nullptr;
      Unique<GUri, g_uri_unref> uri(g_uri_parse(current.c_str(), http_uri_flags, &raw_error));
      GErrorPtr error(raw_error);
      if (!uri) return failed_before_response(std::string("URL rejected: ") + error->message);
      if (!scheme_allowed(g_uri_get_scheme(uri.get()), options)) {
        return failed_before_response(std::string("Unsupported protocol: Protocol \"") + g_uri_get_scheme(uri.get()) +
                                      "\" not supported");
      }
      if (g_uri_get_host(uri.get()) == nullptr || *g_uri_get_host(uri.get()) == '\0') {
        return failed_before_response("URL rejected: No host part in the URL");
      }
      // "GET" as it is: libsoup's SOUP_METHOD_GET interns its string on first use without a lock,
      // which two workers starting their checks at once would race on.
      GObjectPtr<SoupMessage> message(soup_message_new_from_uri("GET", uri.get()));
      GObjectPtr<GInputStream> stream = send(message.get());
      if (!stream) return;
      const guint status = soup_message_get_status(message.get());
      const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
      if (is_redirect(status) && location != nullptr) {
        g_input_stream_close(stream.get(), nullptr, nullptr);
        if (redirects >= options.max_redirects) {
          return failed_before_response("Number of redirects hit maximum amount: Maximum (" +
                                        std::to_string(options.max_redirects) + ") redirects followed");
        }
        GError* raw_target_error = nullptr;
        Unique<GUri, g_uri_unref> target(g_uri_parse_relative(uri.get(), location, http_uri_flags, &raw_target_error));
        GErrorPtr target_error(raw_target_error);
        if (!target) return failed_before_response(std::string("URL rejected: ") + target_error->message);
        current = GCharPtr(g_uri_to_string(target.get())).get();
        continue;
      }
      outcome.status = static_cast<int>(status);
      if (status >= 200 && status <= 299) read_body(stream.get(), on_body);
      g_input_stream_close(stream.get(), nullptr, nullptr);
      return;
    }
  }

  std::string accept;
  GTlsCertificateFlags refused_certificate = static_cast<GTlsCertificateFlags>(0);
};

}  // namespace

Outcome get(const std::string& url, std::string_view accept, const TransportOptions& options, const BodySink& on_body,
            std::stop_token stop) {
  PrivateContext context;
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  std::stop_callback cancel_on_stop(stop, CancelOnStop{cancellable.get()});

  GObjectPtr<GTlsCertificate> pinned;
  if (!options.extra_trusted_pem.empty()) {
    pinned =
        GObjectPtr<GTlsCertificate>(g_tls_certificate_new_from_pem(options.extra_trusted_pem.c_str(), -1, nullptr));
  }
  const TlsTrust trust{&options, pinned.get()};
  GObjectPtr<SoupSession> session = make_session(options);
  std::optional<Watchdog> watchdog;
  try {
    watchdog.emplace(TransferLimits{options.connect_timeout, options.low_speed_time, options.low_speed_limit},
                     cancellable.get());
  } catch (const std::system_error& error) {
    // Without its clock a transfer could wait forever on a silent server: not started at all.
    Outcome outcome;
    outcome.error = "error sending request for url (" + url + "): could not start its time-out: " + error.what();
    return outcome;
  }
  Transfer transfer{url, options, session.get(), cancellable.get(), *watchdog, trust, stop, {}, std::string(accept)};
  transfer.run(on_body);
  return transfer.outcome;
}

}  // namespace moravel::platform::http
