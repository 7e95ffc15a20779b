// The view's own thread: draws on the page's canvas, handed over to it, what the page sends.
import { ViewHost } from './view-host.js';

const host = new ViewHost((message, transfer) => self.postMessage(message, transfer ?? []));
self.addEventListener('message', (e) => host.receive(e.data));
