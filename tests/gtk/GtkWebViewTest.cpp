// The WebKit web view behind the WebView interface: navigation kinds and
// decisions, new-window requests, history, progress, failures in the
// platform's codes, scripts' results.
#include <gtest/gtest.h>

#include "DesktopFixture.h"
#include "platform/gtk/GtkWebView.h"
#include "tracking/WebViewGlimr.h"

namespace ulvo::test {

namespace {

// Delegate that records each navigation question and counts loads started and finished; tests wait
// on these counters and lists.
class RecordingDelegate : public WebViewDelegate {
  public:
    void decidePolicyForNavigationAction(WebView&, const NavigationAction& action,
                                         DecisionHandler decisionHandler) override {
        actions.push_back(action);
        // The decision is given at once, inside the callback; without a decide function every
        // navigation is allowed.
        decisionHandler(decide ? decide(action) : NavigationActionPolicy::Allow);
    }
    void didStartProvisionalNavigation(WebView&) override { ++started; }
    void didFinishNavigation(WebView&) override { ++finished; }
    void didFailProvisionalNavigation(WebView&, const Error& error) override {
        provisionalErrors.push_back(error);
    }
    void didFailNavigation(WebView&, const Error& error) override { errors.push_back(error); }

    std::function<NavigationActionPolicy(const NavigationAction&)> decide;
    std::vector<NavigationAction> actions;
    std::vector<Error> provisionalErrors;
    std::vector<Error> errors;
    int started = 0;
    int finished = 0;
};

// Each test gets one 375 x 667 web view on the shared process pool, with the recording delegate
// attached.
class GtkWebViewTest : public DesktopFixture {
  protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        // The base SetUp may have skipped for lack of a display; then there is no session to build
        // a view on.
        if (IsSkipped()) return;
        auto& platform = session->platform();
        webView = platform.ui().makeWebView(sharedProcessPool(platform), {{0, 0}, {375, 667}});
        webView->setDelegate(delegate);
    }
    void TearDown() override {
        // The view is released before the base TearDown runs, while the session it was made from
        // still exists.
        webView.reset();
        DesktopFixture::TearDown();
    }

    // Adds /links: a target=_blank link to /page2 and a form whose action is /page2 with one empty
    // field q.
    void serveSite() override {
        DesktopFixture::serveSite();
        server.server().Get("/links", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content("<a id='blank' target='_blank' href='" + siteBase +
                                     "/page2'>new window</a>"
                                     "<form id='form' action='/page2'><input name='q'></form>",
                                 "text/html");
        });
    }

    // The count is taken before the load, so finishes from earlier loads cannot satisfy the wait.
    void loadAndWait(const std::string& url) {
        const int before = delegate->finished;
        webView->loadRequest(url);
        ASSERT_TRUE(waitFor([&] { return delegate->finished > before; })) << url;
    }

    std::shared_ptr<WebView> webView;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// Each kind of navigation reaches the policy as its own action; a load started with loadRequest
// reports Other.
TEST_F(GtkWebViewTest, KindsOfNavigationReachThePolicyOneToOne) {
    loadAndWait(siteBase + "/links");
    ASSERT_FALSE(delegate->actions.empty());
    EXPECT_EQ(delegate->actions.back().type, NavigationType::Other);
    EXPECT_EQ(delegate->actions.back().url, siteBase + "/links");
    EXPECT_EQ(delegate->actions.back().mainDocumentUrl, siteBase + "/links");

    // A form submission, then back, forward and reload.
    const auto waitLoads = [&](int count) {
        // The totals count every finish since setup: 1 after the first load, so 2 after the
        // submit, 3 after back and 4 after reload.
        return waitFor([&] { return delegate->finished >= count; });
    };
    evaluate(*webView, "document.getElementById('form').submit(); true");
    ASSERT_TRUE(waitLoads(2));
    EXPECT_EQ(delegate->actions.back().type, NavigationType::FormSubmitted);
    EXPECT_EQ(delegate->actions.back().url, siteBase + "/page2?q=");
    ASSERT_TRUE(webView->canGoBack());
    EXPECT_FALSE(webView->canGoForward());
    webView->goBack();
    ASSERT_TRUE(waitLoads(3));
    EXPECT_EQ(delegate->actions.back().type, NavigationType::BackForward);
    EXPECT_TRUE(webView->canGoForward());
    webView->reload();
    ASSERT_TRUE(waitLoads(4));
    EXPECT_EQ(delegate->actions.back().type, NavigationType::Reload);
    EXPECT_DOUBLE_EQ(webView->estimatedProgress(), 1.0);
}

// A target=_blank link opens no new window: it is reported as a link activation and loaded in this
// same view.
TEST_F(GtkWebViewTest, NewWindowRequestIsALinkActivationLoadedInPlace) {
    loadAndWait(siteBase + "/links");
    delegate->actions.clear();
    evaluate(*webView, "document.getElementById('blank').click(); true");
    ASSERT_TRUE(waitFor([&] { return webView->url() == siteBase + "/page2"; }));
    ASSERT_FALSE(delegate->actions.empty());
    EXPECT_EQ(delegate->actions.front().type, NavigationType::LinkActivated);
    EXPECT_EQ(delegate->actions.front().url, siteBase + "/page2");
    // Asked once: the load that follows was already allowed.
    EXPECT_EQ(delegate->actions.size(), 1u);

    // Cancelled, nothing opens and the page stays.
    loadAndWait(siteBase + "/links");
    // Second half: link activations are cancelled, every other navigation is allowed.
    delegate->decide = [](const NavigationAction& action) {
        return action.type == NavigationType::LinkActivated ? NavigationActionPolicy::Cancel
                                                            : NavigationActionPolicy::Allow;
    };
    evaluate(*webView, "document.getElementById('blank').click(); true");
    // The condition never holds, so this just runs the main loop for 0.5 s to give the click time
    // to act; the result is ignored.
    waitFor([] { return false; }, 0.5);
    EXPECT_EQ(webView->url(), siteBase + "/links");
}

// Nothing listens on unusedPort(), so the load fails before committing: a provisional error, and
// no finish.
TEST_F(GtkWebViewTest, RefusedConnectionFailsWithThePlatformCode) {
    webView->loadRequest("http://127.0.0.1:" + std::to_string(unusedPort()) + "/");
    ASSERT_TRUE(waitFor([&] { return !delegate->provisionalErrors.empty(); }));
    EXPECT_EQ(delegate->provisionalErrors.front().domain, errordomain::kUrl);
    EXPECT_EQ(delegate->provisionalErrors.front().code, urlerror::kCannotConnectToHost);
    EXPECT_EQ(delegate->finished, 0);
}

// Script results become Values: undefined is absent while null is null, objects and arrays nest,
// and a thrown error comes back as a string beginning "error:" (rfind at 0 tests the prefix).
TEST_F(GtkWebViewTest, ScriptResultsAsValues) {
    loadAndWait(siteBase + "/links");
    EXPECT_EQ(evaluate(*webView, "'tekst'").stringOr(""), "tekst");
    EXPECT_EQ(evaluate(*webView, "40 + 2").asInteger(), 42);
    EXPECT_DOUBLE_EQ(evaluate(*webView, "1.5").asReal().value_or(0), 1.5);
    EXPECT_EQ(evaluate(*webView, "true").asBoolean(), true);
    EXPECT_TRUE(evaluate(*webView, "null").isNull());
    EXPECT_TRUE(evaluate(*webView, "undefined").isAbsent());
    EXPECT_EQ(evaluate(*webView, "({a: [1, 'b']})")["a"][1].stringOr(""), "b");
    EXPECT_EQ(evaluate(*webView, "document.getElementById('missing').innerHTML")
                  .stringOr("")
                  .rfind("error:", 0),
              0u);
}

// The engine's network domains become the URL domain with the matching URL code; a policy error
// keeps its code under WebKitErrorDomain, and an unmapped network code keeps both its domain and
// its code.
TEST(GtkWebViewErrors, EngineErrorsInThePlatformCodes) {
    struct Case {
        const char* domain;
        int code;
        std::string expectedDomain;
        long expectedCode;
    };
    const Case cases[] = {
        {"g-io-error-quark", 24 /* G_IO_ERROR_TIMED_OUT */, errordomain::kUrl, urlerror::kTimedOut},
        {"g-io-error-quark", 38 /* G_IO_ERROR_NETWORK_UNREACHABLE */, errordomain::kUrl,
         urlerror::kNotConnectedToInternet},
        {"g-io-error-quark", 39 /* G_IO_ERROR_CONNECTION_REFUSED */, errordomain::kUrl,
         urlerror::kCannotConnectToHost},
        {"g-resolver-error-quark", 0, errordomain::kUrl, urlerror::kCannotFindHost},
        {"WebKitNetworkError", 302, errordomain::kUrl, urlerror::kCancelled},
        {"WebKitPolicyError", 102, "WebKitErrorDomain", 102},
        {"WebKitNetworkError", 399, "WebKitNetworkError", 399},
    };
    for (const auto& c : cases) {
        const Error error = errorFromEngine(c.domain, c.code, "m");
        EXPECT_EQ(error.domain, c.expectedDomain) << c.domain << " " << c.code;
        EXPECT_EQ(error.code, c.expectedCode) << c.domain << " " << c.code;
        EXPECT_EQ(error.message, "m");
    }
}

// Offline, resolver, refused and timed-out failures all become not connected, except for loopback
// hosts; an error that is not a transport failure maps as it does online.
TEST(GtkWebViewErrors, WithoutANetworkRouteTransportFailuresAreNotConnected) {
    struct Case {
        const char* domain;
        int code;
        bool online;
        const char* host;
        long expected;
    };
    const Case cases[] = {
        {"g-resolver-error-quark", 0, true, "example.org", urlerror::kCannotFindHost},
        {"g-resolver-error-quark", 0, false, "example.org", urlerror::kNotConnectedToInternet},
        {"g-io-error-quark", 39, false, "example.org", urlerror::kNotConnectedToInternet},
        {"g-io-error-quark", 24, false, "example.org", urlerror::kNotConnectedToInternet},
        // The loopback needs no route.
        {"g-io-error-quark", 39, false, "127.0.0.1", urlerror::kCannotConnectToHost},
        {"g-io-error-quark", 39, false, "localhost", urlerror::kCannotConnectToHost},
        // Not a transport failure: the same offline.
        {"WebKitNetworkError", 302, false, "example.org", urlerror::kCancelled},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorFromEngine(c.domain, c.code, "m", c.online, c.host).code, c.expected)
            << c.domain << " " << c.code << " " << c.online << " " << c.host;
    }
}

// The two results the table above gives for the network 302 and policy 102 cases show no failure
// text; not connected gets its own text, and any other error, e.g. the unmapped 399, gets the
// general one.
TEST(GtkWebViewErrors, AStoppedLoadIsNoFailureToShow) {
    EXPECT_FALSE(loadFailureText({errordomain::kUrl, urlerror::kCancelled, ""}));
    EXPECT_FALSE(loadFailureText({"WebKitErrorDomain", 102, ""}));
    EXPECT_EQ(loadFailureText({errordomain::kUrl, urlerror::kNotConnectedToInternet, ""}),
              "Du er ikke koblet til Internett. Sjekk nettverket og prøv igjen.");
    EXPECT_EQ(loadFailureText({"WebKitNetworkError", 399, ""}), "Siden kunne ikke lastes.");
}

// A missing path compares equal to "/", but differing paths or queries never compare equal.
TEST(GtkWebViewUrls, AnEmptyPathIsTheRootPath) {
    EXPECT_TRUE(sameWebUrl("http://a.b?x=1", "http://a.b/?x=1"));
    EXPECT_TRUE(sameWebUrl("http://a.b", "http://a.b/"));
    EXPECT_TRUE(sameWebUrl("http://a.b/c", "http://a.b/c"));
    EXPECT_FALSE(sameWebUrl("http://a.b/c", "http://a.b/d"));
    EXPECT_FALSE(sameWebUrl("http://a.b/?x=1", "http://a.b/?x=2"));
}

}  // namespace

}  // namespace ulvo::test
