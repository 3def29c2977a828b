// The records worker: keeps its own copy of each stored list, opens them at start-up and turns each
// change into the list's new stored text. Requests are handled one at a time, in order.
import { handle_records_request, ListKeeper, type RecordsRequest } from './list-keeper';

const keeper = new ListKeeper();
let chain: Promise<void> = Promise.resolve();

self.onmessage = (event: MessageEvent<RecordsRequest>) => {
  chain = chain.then(async () => {
    (self as unknown as Worker).postMessage(await handle_records_request(keeper, event.data));
  });
};
