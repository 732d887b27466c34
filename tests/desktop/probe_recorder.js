// Added by the desktop checks' probe to the window's page at document start: records what the
// checks ask about later in window.__vlzProbe. Runs before any page script.
(function () {
  'use strict';
  var probe = {
    violations: [],
    darkBeforeBody: null,
    firstFrameAt: null,
    appFrameAt: null,
  };
  window.__vlzProbe = probe;

  document.addEventListener('securitypolicyviolation', function (event) {
    probe.violations.push({ directive: event.violatedDirective, blocked: event.blockedURI, sample: event.sample });
  });

  // When the parser reaches <body>, only the head's inline scripts can have run: module scripts
  // are deferred until the document is parsed.
  var observer = new MutationObserver(function () {
    if (probe.darkBeforeBody === null && document.body) {
      probe.darkBeforeBody = document.documentElement.classList.contains('dark');
    }
    var root = document.getElementById('root');
    if (probe.appFrameAt === null && root && root.childElementCount > 0) {
      probe.appFrameAt = 0;
      requestAnimationFrame(function () {
        probe.appFrameAt = Date.now();
      });
      observer.disconnect();
    }
  });
  observer.observe(document, { childList: true, subtree: true });

  requestAnimationFrame(function () {
    probe.firstFrameAt = Date.now();
  });
})();
